// The router service's connection: log-in, the check before commands, reconnection and the command routine.
#include "services/mikrotik_service.h"

#include "utils/app_error.h"
#include "utils/log.h"

namespace {
const QString cannotConnect = QStringLiteral("Cannot connect to router");
} // namespace

MikroTikService::MikroTikService(Clock &clock, ChannelFactory factory)
    : _clock(clock)
    , _channelFactory(factory ? std::move(factory) : defaultChannelFactory(clock))
{
}

std::shared_ptr<MikroTikService> MikroTikService::create(Clock &clock, ChannelFactory factory)
{
    return std::shared_ptr<MikroTikService>(new MikroTikService(clock, std::move(factory)));
}

ChannelFactory MikroTikService::defaultChannelFactory(Clock &clock)
{
    return [&clock](const MikroTikConnection &connection) {
        return RouterOSClientV2::create(connection.host, connection.username, connection.password, connection.useSsl,
                                        MikroTikConnection::apiPort, clock);
    };
}

void MikroTikService::clearRouterInfoCaches()
{
    _routerInfoCache.reset();
    _wirelessSupported.reset();
}

QCoro::Task<bool> MikroTikService::connect(MikroTikConnection connection)
{
    auto self = shared_from_this();
    clearRouterInfoCaches();
    _savedConnection = connection;
    try {
        co_return co_await _connectInternal(std::move(connection));
    } catch (...) {
        const auto error = std::current_exception();
        _channel.reset();
        _connection.reset();
        clearRouterInfoCaches();
        throw wrapError(QStringLiteral("خطا در اتصال: "), error);
    }
}

QCoro::Task<bool> MikroTikService::_connectInternal(MikroTikConnection connection)
{
    auto self = shared_from_this();
    if (_channel) {
        _channel->_resetState();
    }
    _connection = connection;
    auto channel = _channelFactory(connection);
    _channel = channel;
    const bool accepted = co_await channel->login();
    if (accepted) {
        logLine(QStringLiteral("[SERVICE] connected to %1:%2").arg(connection.host).arg(connection.port));
    } else if (_channel == channel) {
        // (A newer attempt may have replaced the channel meanwhile; its state is not ours to clear.)
        _channel.reset();
        _connection.reset();
        clearRouterInfoCaches();
    }
    co_return accepted;
}

void MikroTikService::disconnect()
{
    logLine(QStringLiteral("[SERVICE] disconnect"));
    if (_channel) {
        _channel->_resetState();
    }
    _channel.reset();
    _connection.reset();
    _savedConnection.reset();
    clearRouterInfoCaches();
}

bool MikroTikService::isConnected() const
{
    return _channel && _channel->isUsable();
}

QCoro::Task<bool> MikroTikService::ensureConnected(bool forceHealthCheck)
{
    auto self = shared_from_this();
    if (!_savedConnection) {
        logLine(QStringLiteral("[SERVICE] ensureConnected: no saved connection"));
        co_return false;
    }
    if (!isConnected()) {
        logLine(QStringLiteral("[SERVICE] ensureConnected: client missing, reconnecting"));
        co_return co_await _tryReconnect();
    }
    if (_progressiveLoadDepth >= 1 && !forceHealthCheck) {
        co_return true;
    }
    auto channel = _channel;
    if (co_await channel->isAlive()) {
        co_return true;
    }
    logLine(QStringLiteral("[SERVICE] ensureConnected: isAlive=false, reconnecting"));
    co_return co_await _tryReconnect();
}

QCoro::Task<bool> MikroTikService::_tryReconnect()
{
    auto self = shared_from_this();
    if (!_savedConnection) {
        co_return false;
    }
    if (_isReconnecting) {
        logLine(QStringLiteral("[SERVICE] reconnect already in progress"));
        co_return isConnected();
    }
    _isReconnecting = true;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (attempt > 1) {
            const int backoffMs = attempt * 500;
            logLine(QStringLiteral("[SERVICE] reconnect backoff %1ms before attempt %2").arg(backoffMs).arg(attempt));
            co_await _clock.sleep(Milliseconds(backoffMs));
        }
        // A disconnect during the back-off ends the reconnection: there is nothing left to reconnect to.
        const std::optional<MikroTikConnection> saved = _savedConnection;
        if (!saved) {
            break;
        }
        logLine(QStringLiteral("[SERVICE] reconnect attempt %1/3").arg(attempt));
        try {
            if (co_await _connectInternal(*saved)) {
                logLine(QStringLiteral("[SERVICE] reconnect succeeded on attempt %1").arg(attempt));
                _isReconnecting = false;
                co_return true;
            }
        } catch (...) {
            logLine(QStringLiteral("[SERVICE] reconnect attempt %1 failed: %2")
                        .arg(attempt)
                        .arg(errorText(std::current_exception())));
        }
    }
    logLine(QStringLiteral("[SERVICE] reconnect failed after 3 attempts"));
    _isReconnecting = false;
    co_return false;
}

QCoro::Task<Reply> MikroTikService::_talk(QStringList words, Milliseconds timeout)
{
    auto self = shared_from_this();
    if (!co_await ensureConnected()) {
        throw AppError(cannotConnect);
    }
    const QString summary = _commandSummary(words);
    try {
        const auto channel = _channel;
        if (!channel) {
            throw AppError(QStringLiteral("اتصال برقرار نشده یا احراز هویت انجام نشده"));
        }
        co_return co_await channel->talk(std::move(words), timeout);
    } catch (...) {
        throw wrapError(QStringLiteral("خطا در اجرای دستور MikroTik: ") + summary + QStringLiteral(" | "),
                        std::current_exception());
    }
}

QCoro::Task<void> MikroTikService::_requireConnection()
{
    auto self = shared_from_this();
    if (!co_await ensureConnected(false)) {
        throw AppError(cannotConnect);
    }
}

QString MikroTikService::_proplist(const QStringList &names)
{
    return QStringLiteral("=.proplist=") + names.join(QLatin1Char(','));
}

QString MikroTikService::_commandSummary(const QStringList &words)
{
    return RouterOSClientV2::summarize(words, QStringLiteral("<omitted>"));
}

void MikroTikService::beginProgressiveLoad()
{
    ++_progressiveLoadDepth;
    logLine(QStringLiteral("[PROGRESSIVE_LOAD] begin (depth=%1)").arg(_progressiveLoadDepth));
}

void MikroTikService::endProgressiveLoad()
{
    if (_progressiveLoadDepth > 0) {
        --_progressiveLoadDepth;
    }
    logLine(QStringLiteral("[PROGRESSIVE_LOAD] end (depth=%1)").arg(_progressiveLoadDepth));
}
