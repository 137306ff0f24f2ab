#pragma once

#include "models/mikrotik_connection.h"
#include "platform/clock.h"
#include "services/routeros_client_v2.h"
#include "utils/ordered_map.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Builds the command channel for a log-in. The application's channels always use the API port 2752; tests
// hand in a factory that points at a simulator.
using ChannelFactory = std::function<std::shared_ptr<RouterOSClientV2>(const MikroTikConnection &)>;

// The router service: one router log-in and every operation the application runs on that router. Its
// members are split by concern over several source files (connection, router information, ...).
//
// Services are shared: an operation still running keeps its service alive after the manager let go of it.
class MikroTikService : public std::enable_shared_from_this<MikroTikService> {
public:
    static constexpr Milliseconds defaultTimeout = RouterOSClientV2::defaultTimeout;

    static std::shared_ptr<MikroTikService> create(Clock &clock = Clock::system(), ChannelFactory factory = {});
    // The application's channel factory: RouterOS API over TCP or TLS on port 2752.
    static ChannelFactory defaultChannelFactory(Clock &clock);

    // ---- connection (mikrotik_service_connection.cpp) ----
    // First log-in with these parameters; they are kept for reconnection.
    [[nodiscard]] QCoro::Task<bool> connect(MikroTikConnection connection);
    // One log-in attempt on a new channel.
    [[nodiscard]] QCoro::Task<bool> _connectInternal(MikroTikConnection connection);
    void disconnect();
    bool isConnected() const;
    // Checks the connection before commands (a liveness probe outside progressive loads) and reconnects.
    [[nodiscard]] QCoro::Task<bool> ensureConnected(bool forceHealthCheck = false);
    // Up to three log-in attempts with back-off.
    [[nodiscard]] QCoro::Task<bool> _tryReconnect();
    // Checks the connection, sends the command and wraps any failure with the command's summary.
    [[nodiscard]] QCoro::Task<Reply> _talk(QStringList words, Milliseconds timeout = defaultTimeout);
    [[nodiscard]] QCoro::Task<void> _requireConnection();
    static QString _proplist(const QStringList &names);
    static QString _commandSummary(const QStringList &words);
    void beginProgressiveLoad();
    void endProgressiveLoad();

    // ---- router information (mikrotik_service_router_info.cpp) ----
    // The full information map (identity, board, model, version, resources, wireless flag); fills both caches.
    [[nodiscard]] QCoro::Task<OrderedMap> getRouterInfo();
    // The shorter map read by the secondary-data load on its own connection; fills both caches.
    [[nodiscard]] QCoro::Task<OrderedMap> getRouterInfoSecondary();
    // The cached map, else a fresh reading; none when that fails. Never fails.
    [[nodiscard]] QCoro::Task<std::optional<OrderedMap>> _ensureRouterInfoCache();
    // Whether wireless-table commands may be sent to this router. Never fails.
    [[nodiscard]] QCoro::Task<bool> _supportsWirelessFeatures();
    // Whether the map names an outdoor board that has no wireless features.
    static bool _isWirelessUnsupportedRouter(const std::optional<OrderedMap> &routerInfo);
    // Lower case, with everything but a-z and 0-9 removed.
    static QString _normalizeBoardKey(const QString &text);
    // The board keys of the outdoor boards without wireless features.
    static const QStringList &wirelessUnsupportedBoardKeys();

    // State read by the manager and by the operations of the other source files.
    std::shared_ptr<RouterOSClientV2> _channel;
    std::optional<MikroTikConnection> _connection;
    std::optional<MikroTikConnection> _savedConnection;
    std::optional<OrderedMap> _routerInfoCache;
    std::optional<bool> _wirelessSupported;
    bool _isReconnecting = false;
    int _progressiveLoadDepth = 0;

private:
    MikroTikService(Clock &clock, ChannelFactory factory);
    void clearRouterInfoCaches();

    Clock &_clock;
    ChannelFactory _channelFactory;
};
