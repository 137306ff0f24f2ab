// The new-connection lock, static leases and lease names: the operations on the router's DHCP server.
#include "services/mikrotik/dhcp_lease_operations.h"

#include "core/app_error.h"
#include "services/mikrotik/client_discovery.h"
#include "utils/ban_comment_markers.h"
#include "utils/routeros_flags.h"

namespace {
constexpr Milliseconds serverTimeout{4'000};
constexpr Milliseconds renameTimeout{8'000};

const QString staticOnlyPool = QStringLiteral("static-only");
const QString serverSet = QStringLiteral("/ip/dhcp-server/set");
const QString leaseNotFound = QStringLiteral("DHCP lease was not found for this client.");

bool isStaticLease(const ReplyRow &lease)
{
    const QString dynamic = lease.value(QStringLiteral("dynamic")).toLower();
    return dynamic == QLatin1String("false") || dynamic == QLatin1String("no");
}
} // namespace

DhcpLeaseOperations::DhcpLeaseOperations(std::shared_ptr<MikroTikSession> session,
                                         std::shared_ptr<ClientDiscovery> discovery)
    : MikroTikConcern(std::move(session))
    , _discovery(std::move(discovery))
{
}

bool DhcpLeaseOperations::_isDisabledFlag(const QString &value)
{
    return isRouterOsYes(value);
}

QString DhcpLeaseOperations::serverId(const ReplyRow &server)
{
    const QString id = server.value(QStringLiteral(".id"));
    if (id.isEmpty()) {
        throw AppError(QStringLiteral("DHCP server id was not found."));
    }
    return id;
}

QCoro::Task<Reply> DhcpLeaseOperations::_getDhcpServers()
{
    auto self = shared_from_this();
    QStringList command{QStringLiteral("/ip/dhcp-server/print"),
                        _proplist({QStringLiteral(".id"), QStringLiteral("name"), QStringLiteral("address-pool"),
                                   QStringLiteral("disabled")})};
    co_return co_await _talk(std::move(command), serverTimeout);
}

QCoro::Task<ReplyRow> DhcpLeaseOperations::_getPrimaryDhcpServer()
{
    auto self = shared_from_this();
    const Reply servers = co_await _getDhcpServers();
    if (servers.isEmpty()) {
        throw AppError(QStringLiteral("No DHCP server was found."));
    }
    // A disabled server hands out no address: locking its pool would leave the network open.
    for (const ReplyRow &server : servers) {
        if (!_isDisabledFlag(server.value(QStringLiteral("disabled")))) {
            co_return server;
        }
    }
    co_return servers.first();
}

QCoro::Task<bool> DhcpLeaseOperations::lockNewConnections()
{
    auto self = shared_from_this();
    co_await _requireConnection();
    const ReplyRow primary = co_await _getPrimaryDhcpServer();
    QStringList command{serverSet, QStringLiteral("=.id=") + serverId(primary),
                        QStringLiteral("=address-pool=") + staticOnlyPool};
    co_await _talk(std::move(command), serverTimeout);
    co_return true;
}

QCoro::Task<QString> DhcpLeaseOperations::_firstNonStaticAddressPool(QString primaryId)
{
    auto self = shared_from_this();
    const auto usable = [](const QString &pool) { return !pool.isEmpty() && pool != staticOnlyPool; };
    Reply servers;
    try {
        servers = co_await _getDhcpServers();
    } catch (...) {
    }
    QStringList poolsOfOtherServers;
    for (const ReplyRow &server : std::as_const(servers)) {
        if (server.value(QStringLiteral(".id")) != primaryId) {
            poolsOfOtherServers.append(server.value(QStringLiteral("address-pool")).trimmed());
        }
    }
    // A pool that no other server hands out from: the one the primary server had before it was locked. Giving
    // it another server's pool (a guest network's, say) would hand its own network addresses of another.
    std::optional<Reply> pools;
    try {
        QStringList command{QStringLiteral("/ip/pool/print"),
                            _proplist({QStringLiteral(".id"), QStringLiteral("name")})};
        pools = co_await _talk(std::move(command), serverTimeout);
    } catch (...) {
        if (servers.isEmpty()) {
            throw;
        }
    }
    if (pools) {
        for (const ReplyRow &pool : *pools) {
            const QString name = pool.value(QStringLiteral("name")).trimmed();
            if (usable(name) && !poolsOfOtherServers.contains(name)) {
                co_return name;
            }
        }
    }
    // Otherwise the pool of a server, then any pool.
    for (const ReplyRow &server : std::as_const(servers)) {
        const QString pool = server.value(QStringLiteral("address-pool")).trimmed();
        if (usable(pool)) {
            co_return pool;
        }
    }
    if (pools) {
        for (const ReplyRow &pool : *pools) {
            const QString name = pool.value(QStringLiteral("name")).trimmed();
            if (usable(name)) {
                co_return name;
            }
        }
    }
    throw AppError(QStringLiteral("No DHCP address pool except static-only was found."));
}

QCoro::Task<bool> DhcpLeaseOperations::unlockNewConnections()
{
    auto self = shared_from_this();
    co_await _requireConnection();
    const ReplyRow primary = co_await _getPrimaryDhcpServer();
    const QString id = serverId(primary);
    const QString pool = co_await _firstNonStaticAddressPool(id);
    QStringList command{serverSet, QStringLiteral("=.id=") + id, QStringLiteral("=address-pool=") + pool};
    co_await _talk(std::move(command), serverTimeout);
    co_return true;
}

QCoro::Task<bool> DhcpLeaseOperations::isNewConnectionsLocked()
{
    auto self = shared_from_this();
    try {
        if (!co_await _session->ensureConnected()) {
            co_return false;
        }
        const ReplyRow primary = co_await _getPrimaryDhcpServer();
        co_return primary.value(QStringLiteral("address-pool")) == staticOnlyPool &&
            !_isDisabledFlag(primary.value(QStringLiteral("disabled")));
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> DhcpLeaseOperations::makeClientStatic(QString ip, std::optional<QString> macAddress)
{
    auto self = shared_from_this();
    co_await _requireConnection();
    const QString address = ip.trimmed();
    const std::optional<QString> mac = ClientDiscovery::_normalizeMac(macAddress);
    if (address.isEmpty() && !mac) {
        throw AppError(QStringLiteral("IP or MAC is required to make a client static."));
    }
    const std::optional<ReplyRow> lease = co_await _discovery->_findDhcpLease(address, mac);
    const QString id = lease ? lease->value(QStringLiteral(".id")) : QString();
    if (!id.isEmpty()) {
        if (!isStaticLease(*lease)) {
            QStringList command{QStringLiteral("/ip/dhcp-server/lease/make-static"), QStringLiteral("=numbers=") + id};
            co_await _talk(std::move(command), serverTimeout);
        }
        co_return true;
    }
    if (address.isEmpty() || !mac) {
        throw AppError(leaseNotFound);
    }
    QStringList command{QStringLiteral("/ip/dhcp-server/lease/add"), QStringLiteral("=address=") + address,
                        QStringLiteral("=mac-address=") + *mac,
                        QStringLiteral("=comment=") + BanCommentMarkers::staticLease};
    co_await _talk(std::move(command), serverTimeout);
    co_return true;
}

QCoro::Task<QString> DhcpLeaseOperations::setDhcpLeaseDisplayName(QString name, QString ip, std::optional<QString> mac)
{
    auto self = shared_from_this();
    co_await _requireConnection();
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        throw AppError(QStringLiteral("Display name is required."));
    }
    const std::optional<ReplyRow> lease = co_await _discovery->_findDhcpLease(ip.trimmed(), mac);
    const QString id = lease ? lease->value(QStringLiteral(".id")) : QString();
    if (id.isEmpty()) {
        throw AppError(leaseNotFound);
    }
    QStringList command{QStringLiteral("/ip/dhcp-server/lease/set"), QStringLiteral("=.id=") + id,
                        QStringLiteral("=comment=") +
                            _leaseCommentWithDisplayName(lease->value(QStringLiteral("comment")), trimmed)};
    co_await _talk(std::move(command), renameTimeout);
    co_return trimmed;
}

QString DhcpLeaseOperations::_leaseCommentWithDisplayName(const QString &comment, const QString &name)
{
    const QString old = comment.trimmed();
    QStringList parts;
    if (const QString trimmed = name.trimmed(); !trimmed.isEmpty()) {
        parts.append(trimmed);
    }
    if (old.contains(BanCommentMarkers::staticLease)) {
        parts.append(BanCommentMarkers::staticLease);
    }
    if (old.contains(BanCommentMarkers::ban)) {
        parts.append(BanCommentMarkers::ban);
    }
    return parts.join(QLatin1Char(' ')).trimmed();
}
