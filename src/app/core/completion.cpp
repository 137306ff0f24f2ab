#include "core/completion.h"

#include <QCoreApplication>

#include <deque>

namespace completion_detail {
namespace {
// One pass runs at most this many resumptions before it gives the event loop a turn, so a chain that keeps
// completing completions cannot starve sockets and timers.
constexpr int resumptionsPerPass = 4096;

std::deque<std::coroutine_handle<>> queued;
bool passPosted = false;
bool passRunning = false;
int handlersOpen = 0;
int nextTurnPending = 0;

void runPass();

void postPass()
{
    passPosted = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &runPass, Qt::QueuedConnection);
}

void runQueued()
{
    passRunning = true;
    for (int run = 0; run < resumptionsPerPass && !queued.empty(); ++run) {
        const std::coroutine_handle<> handle = queued.front();
        queued.pop_front();
        handle.resume();
    }
    passRunning = false;
    if (!queued.empty() && !passPosted) {
        postPass();
    }
}

void runPass()
{
    passPosted = false;
    runQueued();
}
} // namespace

void resumeSoon(std::coroutine_handle<> handle)
{
    queued.push_back(handle);
    // A running pass, or an open handler when it ends, picks it up; otherwise one posted pass serves every
    // resumption queued until it runs.
    if (!passRunning && !passPosted && handlersOpen == 0) {
        postPass();
    }
}

void resumeNextTurn(std::coroutine_handle<> handle)
{
    ++nextTurnPending;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [handle] {
            --nextTurnPending;
            handle.resume();
        },
        Qt::QueuedConnection);
}

void runAfterHandler()
{
    if (--handlersOpen == 0 && !passRunning && !queued.empty()) {
        runQueued();
    }
}

int pendingResumptions()
{
    return static_cast<int>(queued.size()) + nextTurnPending;
}
} // namespace completion_detail

ResumeWhenHandlerEnds::ResumeWhenHandlerEnds()
{
    ++completion_detail::handlersOpen;
}

ResumeWhenHandlerEnds::~ResumeWhenHandlerEnds()
{
    completion_detail::runAfterHandler();
}
