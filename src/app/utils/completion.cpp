#include "utils/completion.h"

namespace completion_detail {
namespace {
int pending = 0;
}

void resumeLater(std::coroutine_handle<> handle)
{
    ++pending;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [handle] {
            --pending;
            handle.resume();
        },
        Qt::QueuedConnection);
}

int pendingResumptions()
{
    return pending;
}
} // namespace completion_detail
