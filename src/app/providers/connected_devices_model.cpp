#include "providers/connected_devices_model.h"

#include "providers/clients_provider.h"
#include "providers/keyed_rows_sync.h"
#include "utils/client_display_name.h"
#include "utils/current_device_policy.h"
#include "utils/device_row_rules.h"

namespace {
QVariant optionalValue(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

QVariant optionalValue(const std::optional<bool> &flag)
{
    return flag ? QVariant(*flag) : QVariant();
}
} // namespace

ConnectedDevicesModel::ConnectedDevicesModel(ClientsProvider &provider, QObject *parent)
    : QAbstractListModel(parent)
    , _provider(provider)
{
    connect(&provider, &ClientsProvider::changed, this, &ConnectedDevicesModel::_sync);
    _sync();
}

int ConnectedDevicesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant ConnectedDevicesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    return _value(_rows.at(index.row()), role);
}

QHash<int, QByteArray> ConnectedDevicesModel::roleNames() const
{
    return {
        {DisplayNameRole, "displayName"},
        {IpAddressRole, "ipAddress"},
        {MacAddressRole, "macAddress"},
        {HostNameRole, "hostName"},
        {TypeRole, "type"},
        {SourceRole, "source"},
        {InterfaceRole, "interface"},
        {SsidRole, "ssid"},
        {SignalStrengthRole, "signalStrength"},
        {IsStaticLeaseRole, "isStaticLease"},
        {IsOnlineRole, "isOnline"},
        {IsCurrentDeviceRole, "isCurrentDevice"},
        {UnderOperationRole, "underOperation"},
        {ApprovalInProgressRole, "approvalInProgress"},
        {CountsAsStaticRole, "countsAsStatic"},
        {WaitsForApprovalRole, "waitsForApproval"},
        {ClientRole, "client"},
    };
}

ClientInfo ConnectedDevicesModel::clientAt(int row) const
{
    return row >= 0 && row < _rows.size() ? _rows.at(row).client : ClientInfo{};
}

void ConnectedDevicesModel::setLabelWords(const QString &prefix, const QString &unknown)
{
    if (prefix == _labelPrefix && unknown == _labelUnknown) {
        return;
    }
    _labelPrefix = prefix;
    _labelUnknown = unknown;
    if (!_rows.isEmpty()) {
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {DisplayNameRole});
    }
}

QVariant ConnectedDevicesModel::_value(const Row &row, int role) const
{
    const ClientInfo &client = row.client;
    switch (role) {
    case DisplayNameRole:
        return ClientDisplayName::displayLabel(client, _labelPrefix, _labelUnknown);
    case IpAddressRole:
        return optionalValue(client.ipAddress);
    case MacAddressRole:
        return optionalValue(client.macAddress);
    case HostNameRole:
        return optionalValue(client.hostName);
    case TypeRole:
        return client.type;
    case SourceRole:
        return client.source;
    case InterfaceRole:
        return optionalValue(client.interface);
    case SsidRole:
        return optionalValue(client.ssid);
    case SignalStrengthRole:
        return optionalValue(client.signalStrength);
    case IsStaticLeaseRole:
        return optionalValue(client.isStaticLease);
    case IsOnlineRole:
        return optionalValue(client.isOnline);
    case IsCurrentDeviceRole:
        return row.isCurrentDevice;
    case UnderOperationRole:
        return row.underOperation;
    case ApprovalInProgressRole:
        return row.approvalInProgress;
    case CountsAsStaticRole:
        return DeviceRowRules::countsAsStatic(client);
    case WaitsForApprovalRole:
        return DeviceRowRules::waitsForApproval(client, row.isCurrentDevice);
    case ClientRole:
        return client.toMap().toVariantMap();
    default:
        return {};
    }
}

void ConnectedDevicesModel::_sync()
{
    // A new load first empties the provider's window, which then offers every displayable device until its
    // phase 1 builds the window again: shown, that would add and take away thousands of rows in a blink.
    if (!_rows.isEmpty() && (_provider.isLoading() || _provider.isRefreshing()) &&
        _provider.displayClients().isEmpty() && !_provider.clients().isEmpty()) {
        return;
    }
    // The PC's MAC is found once per pass: without a known MAC the provider's own test looks it up in the
    // whole list for every row, which a window of thousands of rows cannot afford. Same rule, same answer.
    const std::optional<QString> deviceIp = _provider.deviceIp();
    std::optional<QString> deviceMac = CurrentDevicePolicy::normalizeMac(_provider.deviceMac());
    if (!deviceMac) {
        deviceMac = CurrentDevicePolicy::macForDeviceIp(_provider.clients(), deviceIp);
    }
    const QList<ClientInfo> clients = _provider.clientsForDisplay();
    QList<Row> next;
    next.reserve(clients.size());
    for (const ClientInfo &client : clients) {
        next.append({client, CurrentDevicePolicy::isCurrentDevice(client, {}, deviceIp, deviceMac),
                     _provider.isDeviceUnderOperation(client), _provider.isApprovalActionInProgress(client)});
    }

    const int before = rowCount();
    const QList<int> roles = roleNames().keys();
    KeyedRowsSync::apply(
        *this, _rows, std::move(next), [](const Row &row) { return ClientsProvider::clientActionKey(row.client); },
        [this, &roles](const Row &a, const Row &b) {
            return KeyedRowsSync::differingRoles(roles, a, b,
                                                 [this](const Row &row, int role) { return _value(row, role); });
        });
    if (rowCount() != before) {
        Q_EMIT countChanged();
    }
}
