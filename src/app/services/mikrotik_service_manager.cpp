#include "services/mikrotik_service_manager.h"

#include "utils/log.h"

MikroTikServiceManager &MikroTikServiceManager::instance()
{
    static MikroTikServiceManager manager(SettingsService::instance(), Clock::system());
    return manager;
}

MikroTikServiceManager::MikroTikServiceManager(SettingsService &settings, Clock &clock, ChannelFactory channelFactory,
                                               AppLifecycle &lifecycle)
    : _settings(settings)
    , _clock(clock)
    , _channelFactory(channelFactory ? std::move(channelFactory) : MikroTikService::defaultChannelFactory(clock))
    , _lifecycle(lifecycle)
{
}

MikroTikServiceManager::~MikroTikServiceManager()
{
    if (_heartbeat) {
        _heartbeat->stop();
    }
}

QCoro::Task<bool> MikroTikServiceManager::connect(MikroTikConnection params)
{
    disconnect();
    auto fresh = MikroTikService::create(_clock, _channelFactory);
    service = fresh;
    connection = params;
    try {
        const bool accepted = co_await fresh->connect(params);
        if (service != fresh) {
            co_return accepted; // a later connect or disconnect took over meanwhile
        }
        if (accepted) {
            if (_heartbeat) {
                _heartbeat->stop();
            }
            _heartbeat = std::make_unique<ConnectionHeartbeat>([this] { return heartbeatHealthCheck(); },
                                                               [this] { return heartbeatReconnect(); },
                                                               heartbeatInterval, _clock, _lifecycle);
            _heartbeat->start();
            co_return true;
        }
        service.reset();
        connection.reset();
        routerInfo.reset();
        _routerInfoTime.reset();
        co_return false;
    } catch (...) {
        const auto error = std::current_exception();
        if (service == fresh) {
            service.reset();
            connection.reset();
        }
        throw wrapError(QStringLiteral("خطا در اتصال: "), error);
    }
}

QCoro::Task<bool> MikroTikServiceManager::heartbeatHealthCheck()
{
    if (_progressiveLoadActive) {
        co_return true;
    }
    const auto current = service;
    if (!current) {
        co_return false;
    }
    if (!current->isConnected()) {
        co_return false;
    }
    co_return co_await current->ensureConnected(true);
}

QCoro::Task<bool> MikroTikServiceManager::heartbeatReconnect()
{
    if (!connection) {
        co_return false;
    }
    const MikroTikConnection params = *connection;
    logLine(QStringLiteral("[HEARTBEAT] full reconnect"));
    disconnect();
    co_return co_await connect(params);
}

QCoro::Task<bool> MikroTikServiceManager::autoConnect()
{
    try {
        if (!co_await _settings.hasValidSession()) {
            co_await _settings.clearLoginTimestamp();
            if (!co_await _settings.getRememberMe()) {
                co_await _settings.clearCredentials();
            }
            co_return false;
        }
        const auto credentials = co_await _settings.getSavedCredentials();
        if (!credentials) {
            co_return false;
        }
        const OrderedMap settings = co_await _settings.getAllSettings();
        MikroTikConnection params;
        const QVariant host = settings.value(QStringLiteral("host"));
        params.host = host.isValid() ? host.toString() : SettingsService::defaultHost;
        params.port = MikroTikConnection::apiPort;
        params.username = credentials->username;
        params.password = credentials->password;
        const QVariant useSsl = settings.value(QStringLiteral("useSsl"));
        params.useSsl = useSsl.isValid() && useSsl.toBool();
        const QString what = QStringLiteral("Auto-login timeout");
        co_return co_await _clock.timeout(connect(params), autoLoginTimeout, what);
    } catch (...) {
        logLine(QStringLiteral("[AUTO_LOGIN] Failed: ") + errorText(std::current_exception()));
        co_return false;
    }
}

QCoro::Task<bool> MikroTikServiceManager::ensureSession()
{
    const auto current = service;
    if (!current) {
        co_return false;
    }
    if (current->isConnected()) {
        co_return true;
    }
    co_return co_await current->ensureConnected(true);
}

QCoro::Task<bool> MikroTikServiceManager::ensureSessionHealthy()
{
    const auto current = service;
    if (!current) {
        co_return false;
    }
    co_return co_await current->ensureConnected(true);
}

void MikroTikServiceManager::disconnect()
{
    if (_heartbeat) {
        _heartbeat->stop();
        _heartbeat.reset();
    }
    // The traffic monitor joins here once it exists: it is told to disconnect without being awaited.
    if (service) {
        service->disconnect();
    }
    service.reset();
    connection.reset();
    routerInfo.reset();
    _routerInfoTime.reset();
    _progressiveLoadActive = false;
}

bool MikroTikServiceManager::isConnected() const
{
    return service && service->isConnected();
}

bool MikroTikServiceManager::hasValidCachedRouterInfo() const
{
    return routerInfo && _routerInfoTime && _clock.monotonicMs() - *_routerInfoTime < routerInfoMaxAgeMs;
}

void MikroTikServiceManager::beginProgressiveLoad()
{
    _progressiveLoadActive = true;
    if (_heartbeat) {
        _heartbeat->stop();
    }
    if (service) {
        service->beginProgressiveLoad();
    }
}

void MikroTikServiceManager::endProgressiveLoad()
{
    _progressiveLoadActive = false;
    if (service) {
        service->endProgressiveLoad();
        if (service->isConnected() && _heartbeat) {
            _heartbeat->start();
        }
    }
}

QCoro::Task<std::optional<OrderedMap>> MikroTikServiceManager::getRouterInfo()
{
    const auto current = service;
    if (!current || !current->isConnected()) {
        co_return std::nullopt;
    }
    if (hasValidCachedRouterInfo()) {
        const std::optional<OrderedMap> cached = routerInfo;
        co_return cached;
    }
    try {
        const OrderedMap info = co_await current->getRouterInfo();
        routerInfo = info;
        _routerInfoTime = _clock.monotonicMs();
        co_return info;
    } catch (...) {
        const std::optional<OrderedMap> cached = routerInfo;
        co_return cached;
    }
}
