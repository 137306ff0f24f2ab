#pragma once

#include "core/clock.h"
#include "platform/app_lifecycle.h"

#include <QCoroTask>
#include <QMetaObject>
#include <functional>
#include <memory>
#include <vector>

// Checks the router connection at a fixed interval and asks for a full reconnection when the check fails.
// It knows nothing about routers: its owner hands it the two actions. The period pauses while the
// application is not in the foreground and a check follows shortly after it comes back.
//
// The heartbeat may be destroyed while a check is running (its owner's reconnect action replaces it): the
// running check keeps what it needs alive by itself and touches nothing else.
class ConnectionHeartbeat {
public:
    // Yields true when the connection is healthy (health check) or was restored (reconnect).
    using Action = std::function<QCoro::Task<bool>()>;

    static constexpr Milliseconds resumeDelay{1000};

    ConnectionHeartbeat(Action healthCheck, Action reconnect, Milliseconds interval, Clock &clock,
                        AppLifecycle &lifecycle);
    ~ConnectionHeartbeat();
    ConnectionHeartbeat(const ConnectionHeartbeat &) = delete;
    ConnectionHeartbeat &operator=(const ConnectionHeartbeat &) = delete;

    // Starts the period and follows the application's life cycle; does nothing when already running.
    void start();
    // Cancels the period and stops following the life cycle. A check already running finishes.
    void stop();
    void didChangeAppLifecycleState(AppLifecycleState state);

    bool isRunning() const { return _isRunning; }
    bool isTicking() const { return _shared->isTicking; }

private:
    // What a running check touches; shared with the check so it may outlive the heartbeat.
    struct Shared {
        Action healthCheck;
        Action reconnect;
        bool isTicking = false;
    };

    void _schedulePeriodic();
    void _tick();
    static QCoro::Task<void> _runTick(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> _shared;
    Milliseconds _interval;
    Clock &_clock;
    AppLifecycle &_lifecycle;
    QMetaObject::Connection _lifecycleConnection;
    bool _isRunning = false;
    Timer _timer;
    // One delayed check per resume; each tests only whether the heartbeat is running when it fires.
    std::vector<std::pair<qint64, Timer>> _resumeChecks; // (due time, timer)
};
