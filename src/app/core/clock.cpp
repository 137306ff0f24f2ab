#include "core/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

Completion<> Clock::sleep(Milliseconds delay)
{
    Completion<> done;
    after(delay, [done]() mutable { done.resolve(); });
    return done;
}

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

namespace {
class QtTimerHandle : public TimerHandle {
public:
    QtTimerHandle(Milliseconds interval, bool periodic, std::function<void()> callback)
        : _timer(new QTimer)
    {
        _timer->setTimerType(Qt::PreciseTimer);
        _timer->setSingleShot(!periodic);
        _timer->setInterval(interval);
        QObject::connect(_timer, &QTimer::timeout, _timer, std::move(callback));
        _timer->start();
    }
    // A handle may be dropped by its own callback (a timer that replaces or forgets itself): the timer stops
    // at once but is deleted only after the callback has returned.
    ~QtTimerHandle() override
    {
        _timer->stop();
        _timer->deleteLater();
    }

private:
    QTimer *_timer;
};

const QElapsedTimer &processStopwatch()
{
    static const QElapsedTimer stopwatch = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return stopwatch;
}
} // namespace

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::monotonicMs() const
{
    return processStopwatch().elapsed();
}

Timer SystemClock::singleShot(Milliseconds delay, std::function<void()> callback)
{
    return std::make_unique<QtTimerHandle>(delay, false, std::move(callback));
}

Timer SystemClock::periodic(Milliseconds interval, std::function<void()> callback)
{
    return std::make_unique<QtTimerHandle>(interval, true, std::move(callback));
}

void SystemClock::after(Milliseconds delay, std::function<void()> callback)
{
    // Bound to the application object: nothing fires after it is gone.
    QTimer::singleShot(delay, Qt::PreciseTimer, QCoreApplication::instance(), std::move(callback));
}
