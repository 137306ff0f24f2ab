#pragma once

#include "services/mikrotik/mikrotik_session.h"

#include <QCoroTask>

#include <memory>
#include <optional>

class ClientDiscovery;

// The operations on the router's DHCP server: the new-connection lock (the primary server's pool
// "static-only", under which only static leases get an address), making a device's lease static, and naming
// a device in its lease's comment beside the application's markers.
class DhcpLeaseOperations : public MikroTikConcern, public std::enable_shared_from_this<DhcpLeaseOperations> {
public:
    DhcpLeaseOperations(std::shared_ptr<MikroTikSession> session, std::shared_ptr<ClientDiscovery> discovery);

    [[nodiscard]] QCoro::Task<bool> lockNewConnections();
    // Gives the primary server back an ordinary pool (see _firstNonStaticAddressPool).
    [[nodiscard]] QCoro::Task<bool> unlockNewConnections();
    // Whether the primary server hands out addresses to static leases only. Never fails: no on any failure.
    [[nodiscard]] QCoro::Task<bool> isNewConnectionsLocked();
    // Makes the device's lease static, or adds a static lease when it has none and both address and MAC are
    // known. A lease that is static already is left alone.
    [[nodiscard]] QCoro::Task<bool> makeClientStatic(QString ip, std::optional<QString> macAddress);
    // Writes the name into the device's lease comment, keeping the application's markers; yields the trimmed
    // name.
    [[nodiscard]] QCoro::Task<QString> setDhcpLeaseDisplayName(QString name, QString ip, std::optional<QString> mac);

private:
    friend struct MikroTikServiceTestPeer;

    [[nodiscard]] QCoro::Task<Reply> _getDhcpServers();
    // The server the operations act on: the first one that is not disabled, else the first one.
    [[nodiscard]] QCoro::Task<ReplyRow> _getPrimaryDhcpServer();
    // The pool an unlocked primary server gets back: the first pool no other server hands out from, else
    // another server's pool, else any pool other than "static-only".
    [[nodiscard]] QCoro::Task<QString> _firstNonStaticAddressPool(QString primaryId);
    // The name, then the markers the old comment held ("[Tornvale STATIC]", then "[Tornvale BAN]").
    static QString _leaseCommentWithDisplayName(const QString &comment, const QString &name);
    // "true" or "yes" in any letter case.
    static bool _isDisabledFlag(const QString &value);
    // The server's id, or the failure "DHCP server id was not found.".
    static QString serverId(const ReplyRow &server);

    std::shared_ptr<ClientDiscovery> _discovery;
};
