// The connected list as the screens show it: banned rows filtered out, the display order, the cached list of
// displayable rows and the paged window over it.
#include "providers/clients_provider.h"

#include "utils/ban_comment_markers.h"
#include "utils/client_display_policy.h"
#include "utils/current_device_policy.h"
#include "utils/device_list_pagination.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace {
QString lowerText(const QVariant &value)
{
    return value.toString().toLower();
}

QString sortName(const ClientInfo &client)
{
    if (client.hostName) {
        return client.hostName->toLower();
    }
    if (client.name) {
        return client.name->toLower();
    }
    return client.user.value_or(QString()).toLower();
}

// Parts of a dotted address as whole numbers; none unless there are exactly four and all parse.
std::optional<std::array<qint64, 4>> addressParts(const std::optional<QString> &ip)
{
    if (!ip) {
        return std::nullopt;
    }
    const QStringList parts = ip->trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return std::nullopt;
    }
    std::array<qint64, 4> numbers{};
    for (int at = 0; at < 4; ++at) {
        bool ok = false;
        numbers[at] = parts.at(at).toLongLong(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    return numbers;
}

// Absent values go last; present ones compare by value. -1, 0 or 1.
int compareOptional(const std::optional<qint64> &a, const std::optional<qint64> &b)
{
    if (a && b) {
        return *a < *b ? -1 : (*a > *b ? 1 : 0);
    }
    if (a != b) {
        return a ? -1 : 1;
    }
    return 0;
}
} // namespace

std::optional<qint64> ClientsProvider::_lastIpOctet(const std::optional<QString> &ip)
{
    if (!ip) {
        return std::nullopt;
    }
    const QStringList parts = ip->trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 last = parts.at(3).toLongLong(&ok);
    return ok ? std::optional<qint64>(last) : std::nullopt;
}

std::optional<qint64> ClientsProvider::_ipToSortableInt(const std::optional<QString> &ip)
{
    const auto parts = addressParts(ip);
    if (!parts) {
        return std::nullopt;
    }
    return ((*parts)[0] << 24) | ((*parts)[1] << 16) | ((*parts)[2] << 8) | (*parts)[3];
}

bool ClientsProvider::_compareClientsByIpOrder(const ClientInfo &a, const ClientInfo &b)
{
    if (const int byOctet = compareOptional(_lastIpOctet(a.ipAddress), _lastIpOctet(b.ipAddress)); byOctet != 0) {
        return byOctet < 0;
    }
    if (const int byAddress = compareOptional(_ipToSortableInt(a.ipAddress), _ipToSortableInt(b.ipAddress));
        byAddress != 0) {
        return byAddress < 0;
    }
    return sortName(a) < sortName(b);
}

bool ClientsProvider::_isStaticClient(const ClientInfo &client)
{
    if (client.isStaticLease == true) {
        return true;
    }
    const QString dynamic = lowerText(client.rawData.value(QStringLiteral("dynamic")));
    return dynamic == QLatin1String("false") || dynamic == QLatin1String("no");
}

void ClientsProvider::_sortClientsForDisplay()
{
    _sortClients(true);
    _rebuildDisplayCache();
}

void ClientsProvider::_sortClientsByIpOrder()
{
    _sortClients(false);
}

void ClientsProvider::_sortClients(bool displayOrder)
{
    // The keys are worked out once per row: comparing thousands of rows must not look the PC up each time.
    struct Key {
        bool current = false;
        bool isStatic = false;
        std::optional<qint64> lastOctet;
        std::optional<qint64> address;
        QString name;
    };
    const bool haveDeviceIp = displayOrder && _deviceIp && !_deviceIp->isEmpty();
    std::optional<QString> deviceMac = CurrentDevicePolicy::normalizeMac(_deviceMac);
    if (haveDeviceIp && !deviceMac) {
        deviceMac = CurrentDevicePolicy::macForDeviceIp(_clients, _deviceIp);
    }
    QList<Key> keys;
    keys.reserve(_clients.size());
    for (const ClientInfo &client : std::as_const(_clients)) {
        Key key;
        if (haveDeviceIp) {
            const std::optional<QString> mac = CurrentDevicePolicy::normalizeMac(client.macAddress);
            key.current =
                CurrentDevicePolicy::ipsEqual(client.ipAddress, _deviceIp) || (deviceMac && mac && *deviceMac == *mac);
        }
        key.isStatic = displayOrder && _isStaticClient(client);
        key.lastOctet = _lastIpOctet(client.ipAddress);
        key.address = _ipToSortableInt(client.ipAddress);
        key.name = sortName(client);
        keys.append(std::move(key));
    }
    QList<qsizetype> order(_clients.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](qsizetype left, qsizetype right) {
        const Key &a = keys.at(left);
        const Key &b = keys.at(right);
        if (a.current != b.current) {
            return a.current;
        }
        if (a.isStatic != b.isStatic) {
            return a.isStatic;
        }
        if (const int byOctet = compareOptional(a.lastOctet, b.lastOctet); byOctet != 0) {
            return byOctet < 0;
        }
        if (const int byAddress = compareOptional(a.address, b.address); byAddress != 0) {
            return byAddress < 0;
        }
        return a.name < b.name;
    });
    QList<ClientInfo> sorted;
    sorted.reserve(_clients.size());
    for (const qsizetype at : std::as_const(order)) {
        sorted.append(std::move(_clients[at]));
    }
    _clients = std::move(sorted);
}

void ClientsProvider::_rebuildDisplayCache()
{
    const auto hidden = [](const ClientInfo &client) {
        return !ClientDisplayPolicy::shouldShowInConnectedListUi(client);
    };
    // Mostly every device is shown: the cache then shares the list instead of copying thousands of records.
    if (std::none_of(_clients.cbegin(), _clients.cend(), hidden)) {
        _displayClients = _clients;
    } else {
        QList<ClientInfo> shown;
        shown.reserve(_clients.size());
        for (const ClientInfo &client : std::as_const(_clients)) {
            if (!hidden(client)) {
                shown.append(client);
            }
        }
        _displayClients = std::move(shown);
    }
    const int size = static_cast<int>(_displayClients.size());
    _connectedTabCount = size;
    if (_connectedVisibleCount > size) {
        _connectedVisibleCount = size;
    }
    if (size > 0 && _connectedVisibleCount == 0) {
        _connectedVisibleCount = DeviceListPagination::clampLimit(pageSize, size);
    }
}

QList<ClientInfo> ClientsProvider::clientsForDisplay() const
{
    if (!_displayClients.isEmpty()) {
        const int size = static_cast<int>(_displayClients.size());
        return _displayClients.first(DeviceListPagination::clampLimit(_connectedVisibleCount, size));
    }
    QList<ClientInfo> shown;
    for (const ClientInfo &client : _clients) {
        if (ClientDisplayPolicy::shouldShowInConnectedListUi(client)) {
            shown.append(client);
        }
    }
    return shown;
}

void ClientsProvider::_resetConnectedWindow()
{
    _displayClients.clear();
    _connectedVisibleCount = 0;
    _clearTrafficViewport();
}

void ClientsProvider::loadMoreConnectedDevices()
{
    const int size = static_cast<int>(_displayClients.size());
    if (_connectedVisibleCount >= size) {
        return;
    }
    _connectedVisibleCount = DeviceListPagination::clampLimit(_connectedVisibleCount + pageSize, size);
    _scheduleTrafficPollForNewClients();
    notifyListeners();
}

void ClientsProvider::ensureConnectedVisibleThrough(int index)
{
    if (index < 0 || _displayClients.isEmpty()) {
        return;
    }
    const int target =
        DeviceListPagination::clampLimit(index + visibleLookahead, static_cast<int>(_displayClients.size()));
    if (_connectedVisibleCount < target) {
        _connectedVisibleCount = target;
        _scheduleTrafficPollForNewClients();
        notifyListeners();
    }
}

void ClientsProvider::maybePrefetchConnectedAtIndex(int index)
{
    if (_connectedVisibleCount < _displayClients.size() &&
        index >= static_cast<int>(clientsForDisplay().size()) - prefetchDistance) {
        loadMoreConnectedDevices();
    }
}

void ClientsProvider::noteListItemVisible(int index)
{
    if (index >= 0) {
        ensureConnectedVisibleThrough(index);
    }
}

bool ClientsProvider::_isBannedComment(const std::optional<QString> &comment)
{
    return BanCommentMarkers::isManagedBanComment(comment.value_or(QString()));
}

bool ClientsProvider::_isClientBanned(const ClientInfo &client)
{
    if (client.rawData.value(QStringLiteral("is_banned")).toBool()) {
        return true;
    }
    const QString blocked = lowerText(client.rawData.value(QStringLiteral("block-access")));
    return blocked == QLatin1String("yes") || blocked == QLatin1String("true");
}

ClientsProvider::BannedTargets ClientsProvider::_bannedTargetSets() const
{
    BannedTargets targets;
    for (const BannedGroup &group : _bannedClients) {
        if (const QString address = group.address.value_or(QString()).trimmed(); !address.isEmpty()) {
            targets.addresses.insert(address);
        }
        if (const QString mac = group.macAddress.value_or(QString()).toUpper(); !mac.isEmpty()) {
            targets.macs.insert(mac);
        }
    }
    return targets;
}

void ClientsProvider::_filterBannedFromConnectedList()
{
    _dropBannedAndAddresslessClients();
    _rebuildDisplayCache();
}

void ClientsProvider::_dropBannedAndAddresslessClients()
{
    const BannedTargets banned = _bannedTargetSets();
    const auto dropped = [&banned](const ClientInfo &client) {
        return _isClientBanned(client) || banned.macs.contains(client.macAddress.value_or(QString()).toUpper()) ||
               banned.addresses.contains(client.ipAddress.value_or(QString())) ||
               !ClientDisplayPolicy::shouldShowInConnectedList(client);
    };
    // Read-only first: the list is often shared with the display cache, and touching it would copy every record.
    if (std::none_of(_clients.cbegin(), _clients.cend(), dropped)) {
        return;
    }
    QList<ClientInfo> kept;
    kept.reserve(_clients.size());
    for (const ClientInfo &client : std::as_const(_clients)) {
        if (!dropped(client)) {
            kept.append(client);
        }
    }
    _clients = std::move(kept);
}
