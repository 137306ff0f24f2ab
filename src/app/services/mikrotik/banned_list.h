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
    // Removes the device's raw rules (and their siblings of the same ban), unblocks its leases and removes its
    // managed access-list entries; true when nothing bans the device any more.
    [[nodiscard]] QCoro::Task<bool> unbanClient(QString ip, std::optional<QString> mac);

private:
    friend struct MikroTikServiceTestPeer;

    static QList<BannedGroup> _groupBannedFromRawRules(const Reply &rows);
    [[nodiscard]] QCoro::Task<bool> _isTargetStillBanned(QString ip, std::optional<QString> mac);
    [[nodiscard]] QCoro::Task<int> _removeRawBanRulesForTarget(QString ip, std::optional<QString> mac);
    [[nodiscard]] QCoro::Task<bool> _removeManagedAccessRules(QString mac);
    static bool _isDropRuleForTarget(const ReplyRow &rule, const QString &ip, const std::optional<QString> &mac);
    // Refuses the device: action deny or reject, or authentication or forwarding off ("no" or "false").
    static bool _isDenyLikeAccessRule(const ReplyRow &entry);
    [[nodiscard]] QCoro::Task<std::optional<QString>> _resolveMacForTarget(QString ip, std::optional<QString> mac);
    [[nodiscard]] QCoro::Task<Reply> allRawRules();

    std::shared_ptr<RouterInfoReader> _routerInfo;
    std::shared_ptr<ClientDiscovery> _discovery;
    std::shared_ptr<BanOperations> _bans;
};
