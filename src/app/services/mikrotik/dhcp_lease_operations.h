#pragma once

#include "services/mikrotik/mikrotik_session.h"

#include <QCoroTask>

#include <memory>
#include <optional>

class ClientDiscovery;
class PreferencesStore;

// The operations on the router's DHCP server: the new-connection lock (the primary server's pool
// "static-only", under which only static leases get an address), making a device's lease static, and naming
// a device in its lease's comment beside the application's markers.
class DhcpLeaseOperations : public MikroTikConcern, public std::enable_shared_from_this<DhcpLeaseOperations> {
public:
    // `preferences` keeps the pool each server had when this application locked it (none: nothing is kept).
    DhcpLeaseOperations(std::shared_ptr<MikroTikSession> session, std::shared_ptr<ClientDiscovery> discovery,
                        std::shared_ptr<PreferencesStore> preferences = {});

    // Remembers the primary server's pool, then sets it to "static-only".
    [[nodiscard]] QCoro::Task<bool> lockNewConnections();
    // Gives the primary server back a pool of its own network (see _poolToGiveBack); a server that is not locked
    // is left as it is. Fails, changing nothing, when no pool fits or a read it needs fails.
    [[nodiscard]] QCoro::Task<bool> unlockNewConnections();
    // The preferences key of the pool a server had before the lock.
    static QString lockedPoolKey(const QString &identity, const QString &serverId);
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
    // The pool an unlocked server gets back: the one it had when this application locked it (while it exists),
    // else the first pool whose ranges lie inside the server's network (the networks of its interface's
    // addresses, and the DHCP networks holding them). Never a guess: fails, naming the pools, when none fits.
    [[nodiscard]] QCoro::Task<QString> _poolToGiveBack(ReplyRow server, std::optional<QString> remembered);
    // The router's identity, for the key of a remembered pool; none when it cannot be read.
    [[nodiscard]] QCoro::Task<std::optional<QString>> _identity();
    // The name, then the markers the old comment held ("[Tornvale STATIC]", then "[Tornvale BAN]").
    static QString _leaseCommentWithDisplayName(const QString &comment, const QString &name);
    // "true" or "yes" in any letter case.
    static bool _isDisabledFlag(const QString &value);
    // The server's id, or the failure "DHCP server id was not found.".
    static QString serverId(const ReplyRow &server);

    std::shared_ptr<ClientDiscovery> _discovery;
    std::shared_ptr<PreferencesStore> _preferences;
};
