#include "providers/banned_devices_model.h"

#include "models/client_info.h"
#include "providers/clients_provider.h"
#include "providers/keyed_rows_sync.h"

namespace {
QVariant optionalValue(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}
} // namespace

BannedDevicesModel::BannedDevicesModel(ClientsProvider &provider, QObject *parent)
    : QAbstractListModel(parent)
    , _provider(provider)
{
    connect(&provider, &ClientsProvider::changed, this, &BannedDevicesModel::_sync);
    _sync();
}

int BannedDevicesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant BannedDevicesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    return _value(_rows.at(index.row()), role);
}

QHash<int, QByteArray> BannedDevicesModel::roleNames() const
{
    return {
        {AddressRole, "address"},
        {MacAddressRole, "macAddress"},
        {HostNameRole, "hostName"},
        {CommentRole, "comment"},
        {DhcpBlockedRole, "dhcpBlocked"},
        {WirelessBlockedRole, "wirelessBlocked"},
        {RawBlockedRole, "rawBlocked"},
        {UnderOperationRole, "underOperation"},
        {GroupRole, "group"},
    };
}

BannedGroup BannedDevicesModel::groupAt(int row) const
{
    return row >= 0 && row < _rows.size() ? _rows.at(row).group : BannedGroup{};
}

QString BannedDevicesModel::groupKey(const BannedGroup &group)
{
    if (const QString mac = group.macAddress.value_or(QString()).toUpper(); !mac.isEmpty()) {
        return mac;
    }
    if (const QString address = group.address.value_or(QString()); !address.isEmpty()) {
        return address;
    }
    return group.ruleIds.join(QLatin1Char(','));
}

QVariant BannedDevicesModel::_value(const Row &row, int role)
{
    const BannedGroup &group = row.group;
    switch (role) {
    case AddressRole:
        return optionalValue(group.address);
    case MacAddressRole:
        return optionalValue(group.macAddress);
    case HostNameRole:
        return optionalValue(group.hostName);
    case CommentRole:
        return group.comment;
    case DhcpBlockedRole:
        return group.dhcpBlocked;
    case WirelessBlockedRole:
        return group.wirelessBlocked;
    case RawBlockedRole:
        return group.rawBlocked;
    case UnderOperationRole:
        return row.underOperation;
    case GroupRole:
        return group.toMap().toVariantMap();
    default:
        return {};
    }
}

void BannedDevicesModel::_sync()
{
    const QList<BannedGroup> groups = _provider.bannedClientsForDisplay();
    QList<Row> next;
    next.reserve(groups.size());
    for (const BannedGroup &group : groups) {
        // The provider knows the device an unban works on by its address and MAC.
        ClientInfo target;
        target.ipAddress = group.address;
        target.macAddress = group.macAddress;
        next.append({group, _provider.isDeviceUnderOperation(target)});
    }

    const int before = rowCount();
    const QList<int> roles = roleNames().keys();
    KeyedRowsSync::apply(
        *this, _rows, std::move(next), [](const Row &row) { return groupKey(row.group); },
        [&roles](const Row &a, const Row &b) { return KeyedRowsSync::differingRoles(roles, a, b, &_value); });
    if (rowCount() != before) {
        Q_EMIT countChanged();
    }
}
