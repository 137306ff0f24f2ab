#include "core/completion.h"

#include <QCoreApplication>

namespace completion_detail {
namespace {
int pending = 0;
}

void resumeSoon(std::coroutine_handle<> handle)
{
    resumeNextTurn(handle);
}

void resumeNextTurn(std::coroutine_handle<> handle)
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
