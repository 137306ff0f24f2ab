#pragma once

#include "models/mikrotik_connection.h"
#include "platform/clock.h"
#include "services/app_lifecycle.h"
#include "services/connection_heartbeat.h"
#include "services/mikrotik_service.h"
#include "services/settings_service.h"
#include "utils/app_error.h"
#include "utils/ordered_map.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <variant>

// The application's one entry point to the router: it owns the current service and its connection
// parameters, the router-information cache and the heartbeat, connects at log-in and at start-up, and
// forwards router operations to the service behind a connection guard.
class MikroTikServiceManager {
public:
    static constexpr Milliseconds heartbeatInterval{45'000};
    static constexpr Milliseconds autoLoginTimeout{10'000};
    static constexpr qint64 routerInfoMaxAgeMs = 300'000;

    // The process-wide instance, created on first use with the real collaborators.
    static MikroTikServiceManager &instance();

    MikroTikServiceManager(SettingsService &settings, Clock &clock, ChannelFactory channelFactory = {},
                           AppLifecycle &lifecycle = AppLifecycle::instance());
    ~MikroTikServiceManager();
    MikroTikServiceManager(const MikroTikServiceManager &) = delete;
    MikroTikServiceManager &operator=(const MikroTikServiceManager &) = delete;

    [[nodiscard]] QCoro::Task<bool> connect(MikroTikConnection connection);
    // Logs in with the saved credentials while the last log-in is valid (within 10 seconds).
    [[nodiscard]] QCoro::Task<bool> autoConnect();
    [[nodiscard]] QCoro::Task<bool> ensureSession();
    [[nodiscard]] QCoro::Task<bool> ensureSessionHealthy();
    void disconnect();
    bool isConnected() const;
    bool hasValidCachedRouterInfo() const;
    void beginProgressiveLoad();
    void endProgressiveLoad();
    // The router information, from the five-minute cache or read afresh; on failure the cached value, possibly
    // older than five minutes or none. None when not connected.
    [[nodiscard]] QCoro::Task<std::optional<OrderedMap>> getRouterInfo();

    // What a forwarding operation does when there is no connected service: fail with a text, or answer a
    // value.
    template<typename T>
    using GuardFallback = std::variant<QString, T>;

    // The forwarding guard: runs `operation` on the current service when one exists and is connected (no
    // probe, no reconnection); otherwise fails with the fallback's text or yields its value. Failures of the
    // operation itself pass through unchanged.
    template<typename T, typename Operation>
    [[nodiscard]] QCoro::Task<T> _forward(GuardFallback<T> fallback, Operation operation);

    static inline const QString notEstablished = QStringLiteral("Connection is not established");
    static inline const QString notEstablishedFa = QStringLiteral("اتصال برقرار نشده");

    std::shared_ptr<MikroTikService> service;
    std::optional<MikroTikConnection> connection;
    std::optional<OrderedMap> routerInfo;
    std::optional<qint64> _routerInfoTime; // monotonic milliseconds of the clock
    std::unique_ptr<ConnectionHeartbeat> _heartbeat;
    bool _progressiveLoadActive = false;

private:
    QCoro::Task<bool> heartbeatHealthCheck();
    QCoro::Task<bool> heartbeatReconnect();

    SettingsService &_settings;
    Clock &_clock;
    ChannelFactory _channelFactory;
    AppLifecycle &_lifecycle;
};

template<typename T, typename Operation>
QCoro::Task<T> MikroTikServiceManager::_forward(GuardFallback<T> fallback, Operation operation)
{
    const std::shared_ptr<MikroTikService> current = service;
    if (!current || !current->isConnected()) {
        if (const QString *text = std::get_if<QString>(&fallback)) {
            throw AppError(*text);
        }
        const T value = std::get<T>(fallback);
        co_return value;
    }
    co_return co_await operation(*current);
}
