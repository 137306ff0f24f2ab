#include "services/connection_heartbeat.h"

#include "core/app_error.h"
#include "core/log.h"

namespace {
QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

ConnectionHeartbeat::ConnectionHeartbeat(Action healthCheck, Action reconnect, Milliseconds interval, Clock &clock,
                                         AppLifecycle &lifecycle)
    : _shared(std::make_shared<Shared>(Shared{std::move(healthCheck), std::move(reconnect)}))
    , _interval(interval)
    , _clock(clock)
    , _lifecycle(lifecycle)
{
}

ConnectionHeartbeat::~ConnectionHeartbeat()
{
    QObject::disconnect(_lifecycleConnection);
}

void ConnectionHeartbeat::start()
{
    if (_isRunning) {
        return;
    }
    _isRunning = true;
    _lifecycleConnection = QObject::connect(&_lifecycle, &AppLifecycle::stateChanged,
                                            [this](AppLifecycleState state) { didChangeAppLifecycleState(state); });
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(_interval).count();
    logLine(QStringLiteral("[HEARTBEAT] started (interval=%1s)").arg(seconds));
    _schedulePeriodic();
}

void ConnectionHeartbeat::stop()
{
    if (!_isRunning) {
        return;
    }
    logLine(QStringLiteral("[HEARTBEAT] stopped"));
    _isRunning = false;
    _timer.reset();
    QObject::disconnect(_lifecycleConnection);
}

void ConnectionHeartbeat::didChangeAppLifecycleState(AppLifecycleState state)
{
    if (state == AppLifecycleState::Resumed) {
        logLine(QStringLiteral("[HEARTBEAT] app resumed — scheduling check"));
        _timer.reset();
        // Neither a pause nor a stop within this second cancels the check: it looks only at whether the
        // heartbeat is running when it fires.
        const qint64 now = _clock.monotonicMs();
        std::erase_if(_resumeChecks, [now](const auto &check) { return check.first <= now; }); // fired already
        _resumeChecks.emplace_back(now + resumeDelay.count(), _clock.singleShot(resumeDelay, [this] {
            if (_isRunning) {
                _tick();
                _schedulePeriodic();
            }
        }));
        return;
    }
    logLine(QStringLiteral("[HEARTBEAT] app %1 — pausing timer").arg(appLifecycleStateName(state)));
    // Still running: the next resume brings the period back.
    _timer.reset();
}

void ConnectionHeartbeat::_schedulePeriodic()
{
    _timer.reset();
    if (_isRunning) {
        _timer = _clock.periodic(_interval, [this] { _tick(); });
    }
}

void ConnectionHeartbeat::_tick()
{
    // A check that outlasts the interval makes the next expiry do nothing.
    if (!_isRunning || _shared->isTicking) {
        return;
    }
    _shared->isTicking = true;
    _runTick(_shared); // detached; it catches its own failures
}

QCoro::Task<void> ConnectionHeartbeat::_runTick(std::shared_ptr<Shared> shared)
{
    // The actions start on the next turn, never inside the timer callback: the reconnect action may destroy
    // the heartbeat, and with it the timer that is firing.
    co_await NextTurn{};
    try {
        const bool healthy = co_await shared->healthCheck();
        logLine(QStringLiteral("[HEARTBEAT] healthCheck=") + yesNo(healthy));
        if (!healthy) {
            const bool reconnected = co_await shared->reconnect();
            logLine(QStringLiteral("[HEARTBEAT] reconnect=") + yesNo(reconnected));
        }
    } catch (...) {
        logLine(QStringLiteral("[HEARTBEAT] tick error: ") + errorText(std::current_exception()));
    }
    shared->isTicking = false;
}
