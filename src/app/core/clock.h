#pragma once

#include "core/completion.h"

#include <QDateTime>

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
    // Runs `callback` once after `delay`; it cannot be cancelled, so it needs no handle kept alive.
    virtual void after(Milliseconds delay, std::function<void()> callback) = 0;

    // Completes after `delay`.
    [[nodiscard]] Completion<> sleep(Milliseconds delay);

    // The process-wide real clock.
    static Clock &system();
};

// The real clock, on precise timers (coarse timers may fire up to 5 % early).
class SystemClock : public Clock {
public:
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    Timer singleShot(Milliseconds delay, std::function<void()> callback) override;
    Timer periodic(Milliseconds interval, std::function<void()> callback) override;
    void after(Milliseconds delay, std::function<void()> callback) override;
};
