#pragma once

#include "core/clock.h"

#include <QList>
#include <QTimeZone>

// A clock that only moves when the test advances it. Due timers fire in order of their due time (then of
// their creation), and the coroutines they wake run before the next timer fires.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    ~ManualClock() override;

    QDateTime now() const override;
    qint64 monotonicMs() const override { return _elapsedMs; }
    Timer singleShot(Milliseconds delay, std::function<void()> callback) override;
    Timer periodic(Milliseconds interval, std::function<void()> callback) override;
    void after(Milliseconds delay, std::function<void()> callback) override;

    // Moves time forward by `step`, firing every timer that falls due on the way.
    void advance(Milliseconds step);
    // Moves the wall clock alone (as when the user changes the system time); timers are not affected.
    void setWallTime(QDateTime time);

    // Timers that are still armed.
    int pendingTimers() const;
    // The delays asked for by every timer created so far, in order of creation.
    QList<qint64> requestedDelays() const { return _requested; }
    // Runs the coroutines that completions have woken, without moving time.
    static void drain();

    struct Entry;
    using Entries = QList<std::shared_ptr<Entry>>;

private:
    void cancel(quint64 id);

    qint64 _elapsedMs = 0;
    QDateTime _wallStart;
    qint64 _wallOffsetMs = 0;
    quint64 _nextId = 1;
    // Shared with the timer handles, so a handle that outlives its clock (a coroutine still suspended when a
    // test ends) cancels nothing instead of touching a destroyed clock.
    std::shared_ptr<Entries> _entries = std::make_shared<Entries>();
    QList<qint64> _requested;
};
