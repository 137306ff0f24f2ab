// The banned list read back from the router, and the unban.
#include "services/mikrotik/banned_list.h"

#include "core/app_error.h"
#include "core/log.h"
#include "services/mikrotik/ban_operations.h"
#include "services/mikrotik/client_discovery.h"
#include "services/mikrotik/router_info_reader.h"
#include "utils/ban_comment_markers.h"
#include "utils/client_display_name.h"
#include "utils/routeros_flags.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>

namespace {
constexpr Milliseconds managedRulesTimeout{15'000};
const QString rawPrint = QStringLiteral("/ip/firewall/raw/print");

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<QString> nonEmpty(const QString &text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

void addOnce(QStringList &list, const QString &value)
{
    if (!value.isEmpty() && !list.contains(value)) {
        list.append(value);
    }
}

// Groups in the order their keys were first met.
class Groups {
public:
    // The group under `key`, made from `address` and `mac` when it is new (`created` says so).
    BannedGroup &at(const QString &key, const std::optional<QString> &address, const std::optional<QString> &mac,
                    bool *created = nullptr)
    {
        const auto found = _index.constFind(key);
        if (created) {
            *created = found == _index.cend();
        }
        if (found != _index.cend()) {
            return _groups[*found];
        }
        BannedGroup group;
        group.address = address;
        group.macAddress = mac;
        _index.insert(key, _groups.size());
        _groups.append(group);
        return _groups.last();
    }
    QList<BannedGroup> &all() { return _groups; }

private:
    QList<BannedGroup> _groups;
    QHash<QString, qsizetype> _index;
};

// The full list keys a group by device: its MAC, else its address, else the object that made it.
QString deviceKey(const std::optional<QString> &address, const std::optional<QString> &mac, const QString &fallbackId)
{
    if (mac) {
        return QStringLiteral("mac:") + *mac;
    }
    if (address && !address->trimmed().isEmpty()) {
        return QStringLiteral("ip:") + address->trimmed();
    }
    const QString id =
        fallbackId.isEmpty() ? QString::number(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() * 1000) : fallbackId;
    return QStringLiteral("id:") + id;
}

// The fast list keys a group by the device its comment names; a comment written before comments named the
// device keys it by the ban (its group key), so that the rule by address and the rule by MAC still meet.
QString fastKey(const QString &comment)
{
    if (const QString mac = BanCommentMarkers::macNamedIn(comment); !mac.isEmpty()) {
        return QStringLiteral("mac:") + mac;
    }
    return QStringLiteral("comment:") + BanCommentMarkers::groupKey(comment);
}

bool isManagedDropRule(const ReplyRow &rule)
{
    return rule.value(QStringLiteral("chain")) == QLatin1String("prerouting") &&
           rule.value(QStringLiteral("action")) == QLatin1String("drop") &&
           BanCommentMarkers::isManagedBanComment(rule.value(QStringLiteral("comment")));
}

void fillEmpty(BannedGroup &group, const std::optional<QString> &address, const std::optional<QString> &mac)
{
    if ((!group.address || group.address->isEmpty()) && address && !address->isEmpty()) {
        group.address = address;
    }
    if ((!group.macAddress || group.macAddress->isEmpty()) && mac && !mac->isEmpty()) {
        group.macAddress = mac;
    }
}
} // namespace

BannedList::BannedList(std::shared_ptr<MikroTikSession> session, std::shared_ptr<RouterInfoReader> routerInfo,
                       std::shared_ptr<ClientDiscovery> discovery, std::shared_ptr<BanOperations> bans)
    : MikroTikConcern(std::move(session))
    , _routerInfo(std::move(routerInfo))
    , _discovery(std::move(discovery))
    , _bans(std::move(bans))
{
}

bool BannedList::_isDropRuleForTarget(const ReplyRow &rule, const QString &ip, const std::optional<QString> &mac)
{
    if (rule.value(QStringLiteral("chain")) != QLatin1String("prerouting") ||
        rule.value(QStringLiteral("action")) != QLatin1String("drop")) {
        return false;
    }
    const QString ruleAddress = rule.value(QStringLiteral("src-address")).trimmed();
    if (!ruleAddress.isEmpty() && !ip.isEmpty() && ruleAddress == ip) {
        return true;
    }
    return mac && ClientDiscovery::_normalizeMac(rule.value(QStringLiteral("src-mac-address"))) == mac;
}

bool BannedList::_isDenyLikeAccessRule(const ReplyRow &entry)
{
    const QString action = entry.value(QStringLiteral("action")).toLower();
    return action == QLatin1String("deny") || action == QLatin1String("reject") ||
           isRouterOsNo(entry.value(QStringLiteral("authentication"))) ||
           isRouterOsNo(entry.value(QStringLiteral("forwarding")));
}

QCoro::Task<Reply> BannedList::getPhase2ManagedBanRawRules()
{
    auto self = shared_from_this();
    co_await _requireConnection();
    const QString props = _proplist({QStringLiteral(".id"), QStringLiteral("action"), QStringLiteral("src-address"),
                                     QStringLiteral("src-mac-address"), QStringLiteral("comment")});
    Reply managed;
    try {
        QStringList filtered{rawPrint, QStringLiteral("?action=drop"), props};
        const Reply rows = co_await _talk(std::move(filtered), managedRulesTimeout);
        for (const ReplyRow &row : rows) {
            if (BanCommentMarkers::isManagedBanComment(row.value(QStringLiteral("comment")))) {
                managed.append(row);
            }
        }
        co_return managed;
    } catch (...) {
        logLine(QStringLiteral("[PROGRESSIVE_LOAD] phase2a drop filter failed: ") +
                errorText(std::current_exception()));
    }
    QStringList all{rawPrint, props};
    const Reply rows = co_await _talk(std::move(all), managedRulesTimeout);
    for (const ReplyRow &row : rows) {
        if (row.value(QStringLiteral("action")).toLower() == QLatin1String("drop") &&
            BanCommentMarkers::isManagedBanComment(row.value(QStringLiteral("comment")))) {
            managed.append(row);
        }
    }
    co_return managed;
}

QList<BannedGroup> BannedList::_groupBannedFromRawRules(const Reply &rows)
{
    Groups groups;
    for (const ReplyRow &row : rows) {
        if ((row.contains(QStringLiteral("action")) &&
             row.value(QStringLiteral("action")).toLower() != QLatin1String("drop")) ||
            (row.contains(QStringLiteral("chain")) &&
             row.value(QStringLiteral("chain")) != QLatin1String("prerouting"))) {
            continue;
        }
        const QString comment = row.value(QStringLiteral("comment"));
        if (!BanCommentMarkers::isManagedBanComment(comment)) {
            continue;
        }
        const std::optional<QString> address = nonEmpty(row.value(QStringLiteral("src-address")).trimmed());
        const std::optional<QString> mac = ClientDiscovery::_normalizeMac(row.value(QStringLiteral("src-mac-address")));
        bool created = false;
        BannedGroup &group = groups.at(fastKey(comment), address, mac, &created);
        if (created) {
            group.rawBlocked = true;
            group.comment = comment;
        }
        fillEmpty(group, address, mac);
        addOnce(group.chains, row.value(QStringLiteral("chain")));
        addOnce(group.ruleIds, row.value(QStringLiteral(".id")));
    }
    return groups.all();
}

QCoro::Task<QList<BannedGroup>> BannedList::getBannedClientsFast()
{
    auto self = shared_from_this();
    const Reply rows = co_await getPhase2ManagedBanRawRules();
    QList<BannedGroup> groups = _groupBannedFromRawRules(rows);
    const Reply ipv6Rules = co_await managedIpv6Rules();
    for (const ReplyRow &rule : ipv6Rules) {
        const QString comment = rule.value(QStringLiteral("comment"));
        const std::optional<QString> mac =
            ClientDiscovery::_normalizeMac(rule.value(QStringLiteral("src-mac-address")));
        const QString key = fastKey(comment);
        const auto sameBan = [&](const BannedGroup &group) {
            return key.startsWith(QLatin1String("mac:")) ? group.macAddress == mac : fastKey(group.comment) == key;
        };
        const auto found = std::find_if(groups.begin(), groups.end(), sameBan);
        if (found != groups.end()) {
            found->ipv6Blocked = true;
            fillEmpty(*found, std::nullopt, mac);
            continue;
        }
        BannedGroup group;
        group.macAddress = mac;
        group.comment = comment;
        group.rawBlocked = true;
        group.ipv6Blocked = true;
        groups.append(group);
    }
    co_return groups;
}

QCoro::Task<Reply> BannedList::managedIpv6Rules()
{
    auto self = shared_from_this();
    Reply managed;
    try {
        if (!co_await _routerInfo->_supportsIpv6Firewall()) {
            co_return managed;
        }
        QStringList command{QStringLiteral("/ipv6/firewall/raw/print"),
                            _proplist({QStringLiteral(".id"), QStringLiteral("chain"), QStringLiteral("action"),
                                       QStringLiteral("src-mac-address"), QStringLiteral("comment")})};
        const Reply rules = co_await _talk(std::move(command));
        for (const ReplyRow &rule : rules) {
            if (isManagedDropRule(rule) &&
                ClientDiscovery::_normalizeMac(rule.value(QStringLiteral("src-mac-address")))) {
                managed.append(rule);
            }
        }
    } catch (...) {
        // The lists show the IPv4 rules, leases and entries without it.
        logLine(QStringLiteral("[PROGRESSIVE_LOAD] IPv6 raw rules skipped: ") + errorText(std::current_exception()));
    }
    co_return managed;
}

QCoro::Task<QList<BannedGroup>> BannedList::getBannedClients()
{
    auto self = shared_from_this();
    co_await _requireConnection();
    try {
        const bool wireless = co_await _routerInfo->_supportsWirelessFeatures();
        QStringList rawCommand{rawPrint, _proplist({QStringLiteral(".id"), QStringLiteral("chain"),
                                                    QStringLiteral("action"), QStringLiteral("src-address"),
                                                    QStringLiteral("src-mac-address"), QStringLiteral("comment")})};
        const Reply rules = co_await _talk(std::move(rawCommand));

        // Each index keeps the last row under a key.
        Reply leases;
        try {
            QStringList command{
                QStringLiteral("/ip/dhcp-server/lease/print"),
                _proplist({QStringLiteral(".id"), QStringLiteral("address"), QStringLiteral("mac-address"),
                           QStringLiteral("host-name"), QStringLiteral("status"), QStringLiteral("block-access"),
                           QStringLiteral("comment")})};
            leases = co_await _talk(std::move(command));
        } catch (...) {
        }
        Reply arp;
        try {
            QStringList command{QStringLiteral("/ip/arp/print"),
                                _proplist({QStringLiteral(".id"), QStringLiteral("address"),
                                           QStringLiteral("mac-address"), QStringLiteral("interface")})};
            arp = co_await _talk(std::move(command));
        } catch (...) {
        }
        Reply accessList;
        if (wireless) {
            try {
                QStringList command{
                    QStringLiteral("/interface/wireless/access-list/print"),
                    _proplist({QStringLiteral(".id"), QStringLiteral("mac-address"), QStringLiteral("authentication"),
                               QStringLiteral("forwarding"), QStringLiteral("action"), QStringLiteral("comment")})};
                accessList = co_await _talk(std::move(command));
            } catch (...) {
            }
        }
        const Reply ipv6Rules = co_await managedIpv6Rules();
        QHash<QString, const ReplyRow *> leaseByAddress, leaseByMac, arpByAddress, arpByMac, entryByMac;
        const auto indexRows = [](const Reply &rows, QHash<QString, const ReplyRow *> &byAddress,
                                  QHash<QString, const ReplyRow *> &byMac) {
            for (const ReplyRow &row : rows) {
                if (const QString address = row.value(QStringLiteral("address")); !address.isEmpty()) {
                    byAddress.insert(address, &row);
                }
                if (const auto mac = ClientDiscovery::_normalizeMac(row.value(QStringLiteral("mac-address")))) {
                    byMac.insert(*mac, &row);
                }
            }
        };
        indexRows(leases, leaseByAddress, leaseByMac);
        indexRows(arp, arpByAddress, arpByMac);
        for (const ReplyRow &entry : std::as_const(accessList)) {
            if (const auto mac = ClientDiscovery::_normalizeMac(entry.value(QStringLiteral("mac-address")))) {
                entryByMac.insert(*mac, &entry);
            }
        }
        // A property of the lease indexed under `key`, else of the ARP entry.
        const auto known = [](const QHash<QString, const ReplyRow *> &leaseIndex,
                              const QHash<QString, const ReplyRow *> &arpIndex, const QString &key,
                              const QString &property) -> QString {
            const ReplyRow *lease = leaseIndex.value(key);
            if (lease && !lease->value(property).isEmpty()) {
                return lease->value(property);
            }
            const ReplyRow *neighbour = arpIndex.value(key);
            return neighbour ? neighbour->value(property) : QString();
        };

        Groups groups;
        for (const ReplyRow &rule : rules) {
            const QString comment = rule.value(QStringLiteral("comment"));
            if (rule.value(QStringLiteral("chain")) != QLatin1String("prerouting") ||
                rule.value(QStringLiteral("action")) != QLatin1String("drop") ||
                !BanCommentMarkers::isManagedBanComment(comment)) {
                continue;
            }
            std::optional<QString> address = rule.contains(QStringLiteral("src-address"))
                                                 ? std::optional(rule.value(QStringLiteral("src-address")))
                                                 : std::nullopt;
            std::optional<QString> mac = ClientDiscovery::_normalizeMac(rule.value(QStringLiteral("src-mac-address")));
            // The device the ban named outranks whoever holds the address now.
            if (!mac) {
                mac = ClientDiscovery::_normalizeMac(BanCommentMarkers::macNamedIn(comment));
            }
            if (!mac && address && !address->isEmpty()) {
                mac = ClientDiscovery::_normalizeMac(
                    known(leaseByAddress, arpByAddress, *address, QStringLiteral("mac-address")));
            }
            if ((!address || address->isEmpty()) && mac) {
                address = nonEmpty(known(leaseByMac, arpByMac, *mac, QStringLiteral("address")));
            }
            BannedGroup &group = groups.at(deviceKey(address, mac, rule.value(QStringLiteral(".id"))), address, mac);
            fillEmpty(group, address, mac);
            group.rawBlocked = true;
            if (group.comment.isEmpty() && !comment.isEmpty()) {
                group.comment = comment;
            }
            addOnce(group.chains, rule.value(QStringLiteral("chain")));
            addOnce(group.ruleIds, rule.value(QStringLiteral(".id")));
        }
        for (const ReplyRow &lease : std::as_const(leases)) {
            const QString address = lease.value(QStringLiteral("address"));
            if (address.isEmpty() || leaseByAddress.value(address) != &lease ||
                !isRouterOsYes(lease.value(QStringLiteral("block-access")))) {
                continue;
            }
            const std::optional<QString> trimmed = nonEmpty(address.trimmed());
            const std::optional<QString> mac =
                ClientDiscovery::_normalizeMac(lease.value(QStringLiteral("mac-address")));
            BannedGroup &group = groups.at(deviceKey(trimmed, mac, lease.value(QStringLiteral(".id"))), trimmed, mac);
            group.dhcpBlocked = true;
            group.leaseKnown = true;
            group.hostName = ClientDisplayName::bannedDisplayNameFromLease(lease);
            group.dhcpStatus = lease.value(QStringLiteral("status"));
            if (group.comment.isEmpty()) {
                group.comment = lease.value(QStringLiteral("comment"));
            }
        }
        for (const ReplyRow &entry : std::as_const(accessList)) {
            const std::optional<QString> mac =
                ClientDiscovery::_normalizeMac(entry.value(QStringLiteral("mac-address")));
            if (!mac || entryByMac.value(*mac) != &entry || !_isDenyLikeAccessRule(entry)) {
                continue;
            }
            const std::optional<QString> address =
                nonEmpty(known(leaseByMac, arpByMac, *mac, QStringLiteral("address")));
            BannedGroup &group = groups.at(deviceKey(address, mac, entry.value(QStringLiteral(".id"))), address, mac);
            group.wirelessBlocked = true;
            if (group.comment.isEmpty()) {
                group.comment = entry.value(QStringLiteral("comment"));
            }
        }
        for (const ReplyRow &rule : std::as_const(ipv6Rules)) {
            const std::optional<QString> mac =
                ClientDiscovery::_normalizeMac(rule.value(QStringLiteral("src-mac-address")));
            const std::optional<QString> address =
                nonEmpty(known(leaseByMac, arpByMac, *mac, QStringLiteral("address")));
            BannedGroup &group = groups.at(deviceKey(address, mac, rule.value(QStringLiteral(".id"))), address, mac);
            group.ipv6Blocked = true;
            if (group.comment.isEmpty()) {
                group.comment = rule.value(QStringLiteral("comment"));
            }
        }
        // The flags follow the device's current lease and access-list entry.
        for (BannedGroup &group : groups.all()) {
            const std::optional<QString> mac = ClientDiscovery::_normalizeMac(group.macAddress);
            const ReplyRow *lease =
                mac ? leaseByMac.value(*mac) : leaseByAddress.value(group.address.value_or(QString()));
            if (lease) {
                group.leaseKnown = true;
                group.hostName = ClientDisplayName::bannedDisplayNameFromLease(*lease);
                group.dhcpStatus = lease->value(QStringLiteral("status"));
                group.dhcpBlocked = isRouterOsYes(lease->value(QStringLiteral("block-access")));
            }
            if (mac) {
                if (const ReplyRow *entry = entryByMac.value(*mac)) {
                    group.wirelessBlocked = _isDenyLikeAccessRule(*entry);
                }
            }
        }
        co_return groups.all();
    } catch (...) {
        throw wrapError(QStringLiteral("Failed to get banned clients: "), std::current_exception());
    }
}

QCoro::Task<std::optional<QString>> BannedList::_resolveMacForTarget(QString ip, std::optional<QString> mac)
{
    auto self = shared_from_this();
    if (const auto normal = ClientDiscovery::_normalizeMac(mac)) {
        co_return normal;
    }
    const QString address = ip.trimmed();
    if (address.isEmpty()) {
        co_return std::nullopt;
    }
    if (const auto found = co_await _discovery->_findMacForIp(address)) {
        co_return found;
    }
    const std::optional<QString> noMac;
    const Reply leases = co_await _discovery->_collectDhcpLeasesForTarget(address, noMac);
    for (const ReplyRow &lease : leases) {
        if (const auto normal = ClientDiscovery::_normalizeMac(lease.value(QStringLiteral("mac-address")))) {
            co_return normal;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<Reply> BannedList::allRawRules()
{
    QStringList command{rawPrint, _proplist({QStringLiteral(".id"), QStringLiteral("chain"), QStringLiteral("action"),
                                             QStringLiteral("src-address"), QStringLiteral("src-mac-address"),
                                             QStringLiteral("comment")})};
    return _talk(std::move(command));
}

QCoro::Task<int> BannedList::_removeRawBanRulesForTarget(QString ip, std::optional<QString> mac)
{
    auto self = shared_from_this();
    const std::optional<QString> normal = ClientDiscovery::_normalizeMac(mac);
    const Reply own = co_await _discovery->_rawRulesFor(ip, normal);
    QStringList marked;
    bool managedFound = false;
    const auto mark = [&](const ReplyRow &rule) {
        const QString id = rule.value(QStringLiteral(".id"));
        if (!id.isEmpty() && !marked.contains(id)) {
            marked.append(id);
        }
    };
    for (const ReplyRow &rule : own) {
        const QString comment = rule.value(QStringLiteral("comment"));
        const bool managed =
            !rule.value(QStringLiteral(".id")).isEmpty() && BanCommentMarkers::isManagedBanComment(comment);
        if (managed || _isDropRuleForTarget(rule, ip, normal)) {
            mark(rule);
            managedFound = managedFound || !BanCommentMarkers::groupKey(comment).isEmpty();
        }
    }
    if (managedFound || marked.isEmpty()) {
        // The device's other rules of its bans: those that still name it, also where the rule itself matches
        // an address it no longer has. Rules of another device banned for the same reason stay.
        const bool nothingYet = marked.isEmpty();
        const Reply all = co_await allRawRules();
        for (const ReplyRow &rule : all) {
            const QString comment = rule.value(QStringLiteral("comment"));
            const bool namesTarget =
                _isDropRuleForTarget(rule, ip, normal) ||
                (normal && ClientDiscovery::_normalizeMac(BanCommentMarkers::macNamedIn(comment)) == normal);
            if ((BanCommentMarkers::isManagedBanComment(comment) && namesTarget) ||
                (nothingYet && _isDropRuleForTarget(rule, ip, normal))) {
                mark(rule);
            }
        }
    }
    QCoro::Task<int> removing = removeRules(QStringLiteral("/ip/firewall/raw/remove"), marked,
                                            QStringLiteral("[UNBAN] failed to remove raw rule "));
    const int removed = co_await std::move(removing);
    co_return removed;
}

QCoro::Task<int> BannedList::_removeIpv6BanRulesForTarget(QString mac)
{
    auto self = shared_from_this();
    QStringList marked;
    const Reply rules = co_await _discovery->_ipv6RawRulesFor(mac);
    for (const ReplyRow &rule : rules) {
        const QString id = rule.value(QStringLiteral(".id"));
        if (!id.isEmpty() && !marked.contains(id) &&
            (BanCommentMarkers::isManagedBanComment(rule.value(QStringLiteral("comment"))) ||
             _isDropRuleForTarget(rule, QString(), mac))) {
            marked.append(id);
        }
    }
    QCoro::Task<int> removing = removeRules(QStringLiteral("/ipv6/firewall/raw/remove"), marked,
                                            QStringLiteral("[UNBAN] failed to remove IPv6 raw rule "));
    const int removed = co_await std::move(removing);
    co_return removed;
}

QCoro::Task<int> BannedList::removeRules(QString removeCommand, QStringList ids, QString failureLog)
{
    auto self = shared_from_this();
    int removed = 0;
    for (const QString &id : std::as_const(ids)) {
        try {
            QStringList command{removeCommand, QStringLiteral("=.id=") + id};
            co_await _talk(std::move(command));
            ++removed;
        } catch (...) {
            logLine(failureLog + id + QStringLiteral(": ") + errorText(std::current_exception()));
        }
    }
    co_return removed;
}

QCoro::Task<bool> BannedList::_removeManagedAccessRules(QString mac)
{
    auto self = shared_from_this();
    if (!co_await _routerInfo->_supportsWirelessFeatures()) {
        co_return false;
    }
    const Reply entries = co_await _discovery->_accessListForMac(mac);
    bool removed = false;
    for (const ReplyRow &entry : entries) {
        const QString id = entry.value(QStringLiteral(".id"));
        const QString comment = entry.value(QStringLiteral("comment"));
        const bool ours =
            BanCommentMarkers::isManagedBanComment(comment) || (comment.isEmpty() && _isDenyLikeAccessRule(entry));
        if (id.isEmpty() || !ours) {
            continue;
        }
        try {
            QStringList command{QStringLiteral("/interface/wireless/access-list/remove"), QStringLiteral("=.id=") + id};
            co_await _talk(std::move(command));
            removed = true;
        } catch (...) {
        }
    }
    co_return removed;
}

QCoro::Task<bool> BannedList::_isTargetStillBanned(QString ip, std::optional<QString> mac)
{
    auto self = shared_from_this();
    const QString address = ip.trimmed();
    const std::optional<QString> normal = ClientDiscovery::_normalizeMac(mac);
    // Every read here decides the answer: one that fails is a failure, not "nothing found".
    const Reply rules = co_await _discovery->_rawRulesFor(address, normal, OnLookupFailure::ReachCaller);
    for (const ReplyRow &rule : rules) {
        if (_isDropRuleForTarget(rule, address, normal) &&
            BanCommentMarkers::isManagedBanComment(rule.value(QStringLiteral("comment")))) {
            co_return true;
        }
    }
    const Reply leases =
        co_await _discovery->_collectDhcpLeasesForTarget(address, normal, OnLookupFailure::ReachCaller);
    for (const ReplyRow &lease : leases) {
        const QString comment = lease.value(QStringLiteral("comment"));
        if (isRouterOsYes(lease.value(QStringLiteral("block-access"))) &&
            (comment.contains(BanCommentMarkers::ban) || BanCommentMarkers::isManagedBanComment(comment))) {
            co_return true;
        }
    }
    if (normal && co_await _routerInfo->_supportsWirelessFeatures()) {
        const Reply entries = co_await _discovery->_accessListForMac(*normal);
        for (const ReplyRow &entry : entries) {
            const QString comment = entry.value(QStringLiteral("comment"));
            if (_isDenyLikeAccessRule(entry) &&
                (BanCommentMarkers::isManagedBanComment(comment) || comment.isEmpty())) {
                co_return true;
            }
        }
    }
    if (normal && co_await _routerInfo->_supportsIpv6Firewall()) {
        const Reply ipv6Rules = co_await _discovery->_ipv6RawRulesFor(*normal);
        for (const ReplyRow &rule : ipv6Rules) {
            if (_isDropRuleForTarget(rule, QString(), normal) &&
                BanCommentMarkers::isManagedBanComment(rule.value(QStringLiteral("comment")))) {
                co_return true;
            }
        }
    }
    co_return false;
}

QCoro::Task<bool> BannedList::unbanClient(QString ip, std::optional<QString> mac)
{
    auto self = shared_from_this();
    const UnbanOutcome outcome = co_await unbanTarget(std::move(ip), std::move(mac));
    co_return outcome.free;
}

QCoro::Task<BannedList::UnbanOutcome> BannedList::unbanTarget(QString ip, std::optional<QString> mac)
{
    auto self = shared_from_this();
    co_await _requireConnection();
    QString address = ip.trimmed();
    const std::optional<QString> resolvedMac = co_await _resolveMacForTarget(address, mac);
    if (address.isEmpty() && !resolvedMac) {
        co_return UnbanOutcome{};
    }
    try {
        if (address.isEmpty()) {
            address = (co_await _discovery->_findIpForMac(*resolvedMac)).value_or(QString());
        }
        const QString shownMac = resolvedMac.value_or(mac && !mac->isEmpty() ? *mac : QStringLiteral("unknown"));
        logLine(QStringLiteral("[UNBAN] target ip=") + address + QStringLiteral(" mac=") + shownMac);

        if (!address.isEmpty()) {
            const int removed = co_await _removeRawBanRulesForTarget(address, resolvedMac);
            logLine(QStringLiteral("[UNBAN] raw rules removed: ") + QString::number(removed));
        } else {
            const QString noAddress;
            const int removed = co_await _removeRawBanRulesForTarget(noAddress, resolvedMac);
            logLine(QStringLiteral("[UNBAN] raw rules removed by mac: ") + QString::number(removed));
        }
        if (resolvedMac && co_await _routerInfo->_supportsIpv6Firewall()) {
            const int removed = co_await _removeIpv6BanRulesForTarget(*resolvedMac);
            logLine(QStringLiteral("[UNBAN] ipv6 rules removed: ") + QString::number(removed));
        }

        bool unblocked = false;
        try {
            const std::optional<QString> leaseAddress = nonEmpty(address);
            unblocked = co_await _bans->_setDhcpBlockForTarget(true, false, resolvedMac, leaseAddress);
        } catch (...) {
            logLine(QStringLiteral("[UNBAN] dhcp unblock error: ") + errorText(std::current_exception()));
        }
        logLine(QStringLiteral("[UNBAN] dhcp unblocked: ") + yesNo(unblocked));

        bool wirelessUnblocked = false;
        if (resolvedMac) {
            try {
                wirelessUnblocked = co_await _removeManagedAccessRules(*resolvedMac);
            } catch (...) {
                logLine(QStringLiteral("[UNBAN] wireless unblock error: ") + errorText(std::current_exception()));
            }
        }
        logLine(QStringLiteral("[UNBAN] wireless unblocked: ") + yesNo(wirelessUnblocked));

        bool stillBanned = false;
        if (address.isEmpty()) {
            const QString noAddress;
            stillBanned = co_await _isTargetStillBanned(noAddress, resolvedMac);
            logLine(QStringLiteral("[UNBAN] still banned after cleanup (mac-only): ") + yesNo(stillBanned));
        } else {
            stillBanned = co_await _isTargetStillBanned(address, resolvedMac);
            logLine(QStringLiteral("[UNBAN] still banned after cleanup: ") + yesNo(stillBanned));
        }
        co_return UnbanOutcome{!stillBanned, address, resolvedMac};
    } catch (...) {
        throw wrapError(QStringLiteral("Unban failed: "), std::current_exception());
    }
}
