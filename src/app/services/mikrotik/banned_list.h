#pragma once

#include "models/banned_group.h"
#include "services/mikrotik/mikrotik_session.h"

#include <QCoroTask>

#include <memory>
#include <optional>

class BanOperations;
class ClientDiscovery;
class RouterInfoReader;

// Which devices are banned, read back from the router (its raw rules, leases and wireless access list are
// the only record), and lifting a ban again with a check that nothing bans the device any more.
class BannedList : public MikroTikConcern, public std::enable_shared_from_this<BannedList> {
public:
    BannedList(std::shared_ptr<MikroTikSession> session, std::shared_ptr<RouterInfoReader> routerInfo,
               std::shared_ptr<ClientDiscovery> discovery, std::shared_ptr<BanOperations> bans);

    // The managed raw drop rules (15 s, with an unfiltered fall-back).
    [[nodiscard]] QCoro::Task<Reply> getPhase2ManagedBanRawRules();
    // One group per ban, from the managed raw rules alone.
    [[nodiscard]] QCoro::Task<QList<BannedGroup>> getBannedClientsFast();
    // One group per device cut off by any of the three means: raw rules, blocked leases, refusing entries.
    [[nodiscard]] QCoro::Task<QList<BannedGroup>> getBannedClients();
    // Removes the device's raw rules (also those of its bans that name it but match an address it no longer
    // has), unblocks its leases and removes its managed access-list entries; true when the router was seen to
    // hold nothing that bans the device any more. A read that this answer rests on and that fails ends it with
    // "Unban failed: " and the error.
    [[nodiscard]] QCoro::Task<bool> unbanClient(QString ip, std::optional<QString> mac);

    // What an unban did: whether the device is free, and the address and MAC it was known by.
    struct UnbanOutcome {
        bool free = false;
        QString address;
        std::optional<QString> mac;
    };
    [[nodiscard]] QCoro::Task<UnbanOutcome> unbanTarget(QString ip, std::optional<QString> mac);

private:
    friend struct MikroTikServiceTestPeer;

    static QList<BannedGroup> _groupBannedFromRawRules(const Reply &rows);
    [[nodiscard]] QCoro::Task<bool> _isTargetStillBanned(QString ip, std::optional<QString> mac);
    [[nodiscard]] QCoro::Task<int> _removeRawBanRulesForTarget(QString ip, std::optional<QString> mac);
    // The managed (or target's) drop rules of the MAC in the IPv6 raw firewall; the number removed.
    [[nodiscard]] QCoro::Task<int> _removeIpv6BanRulesForTarget(QString mac);
    [[nodiscard]] QCoro::Task<bool> _removeManagedAccessRules(QString mac);
    static bool _isDropRuleForTarget(const ReplyRow &rule, const QString &ip, const std::optional<QString> &mac);
    // Refuses the device: action deny or reject, or authentication or forwarding off ("no" or "false").
    static bool _isDenyLikeAccessRule(const ReplyRow &entry);
    [[nodiscard]] QCoro::Task<std::optional<QString>> _resolveMacForTarget(QString ip, std::optional<QString> mac);
    [[nodiscard]] QCoro::Task<Reply> allRawRules();
    // The managed drop rules of the IPv6 raw firewall by MAC; none on a router without IPv6, and when the read
    // fails (logged).
    [[nodiscard]] QCoro::Task<Reply> managedIpv6Rules();
    // Sends one remove per id; a refused remove is logged (`failureLog`, the id, the error) and skipped.
    [[nodiscard]] QCoro::Task<int> removeRules(QString removeCommand, QStringList ids, QString failureLog);

    std::shared_ptr<RouterInfoReader> _routerInfo;
    std::shared_ptr<ClientDiscovery> _discovery;
    std::shared_ptr<BanOperations> _bans;
};
