#pragma once

#include "utils/app_error.h"
#include "utils/completion.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

using Milliseconds = std::chrono::milliseconds;

// A running timer. Destroying the handle cancels the timer; a cancelled timer never fires again.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
};
using Timer = std::unique_ptr<TimerHandle>;

// All time goes through a Clock: "now", stopwatches, sleeps, time-outs and timers. The application uses the
// real clock; tests use a manual clock that they advance, so nothing waits real seconds.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock time (for stored timestamps).
    virtual QDateTime now() const = 0;
    // A monotonic reading in milliseconds from an arbitrary origin (for stopwatches and cache ages).
    virtual qint64 monotonicMs() const = 0;

    virtual Timer singleShot(Milliseconds delay, std::function<void()> callback) = 0;
    virtual Timer periodic(Milliseconds interval, std::function<void()> callback) = 0;

    [[nodiscard]] QCoro::Task<void> sleep(Milliseconds delay);

    // Races `task` against the clock. When `limit` passes first the result is a TimeoutError with `message`;
    // the task is not cancelled and runs on, and whichever side loses touches nothing but shared state.
    template<typename T>
    [[nodiscard]] QCoro::Task<T> timeout(QCoro::Task<T> task, Milliseconds limit, QString message = {});

    // The process-wide real clock.
    static Clock &system();
};

template<typename T>
QCoro::Task<T> Clock::timeout(QCoro::Task<T> task, Milliseconds limit, QString message)
{
    Completion<T> completion;
    // Detached: the task finishes on its own even after the time-out has answered.
    settleWith(std::move(task), completion);
    if (message.isEmpty()) {
        message = QStringLiteral("operation not completed in time");
    }
    Timer expiry = singleShot(limit, [completion, message, limit]() mutable {
        completion.reject(std::make_exception_ptr(TimeoutError(message, limit)));
    });
    co_return co_await completion;
}

// The real clock, on precise QTimers (coarse timers may fire up to 5 % early).
class SystemClock : public Clock {
public:
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    Timer singleShot(Milliseconds delay, std::function<void()> callback) override;
    Timer periodic(Milliseconds interval, std::function<void()> callback) override;
};
