#pragma once

#include "models/banned_group.h"

#include <QAbstractListModel>

class ClientsProvider;

// The banned tab's rows for QML: the provider's displayed window of banned devices, kept in step with it row by
// row, so an unban or a reload moves only the rows it concerns. The provider must outlive the model.
class BannedDevicesModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        AddressRole = Qt::UserRole + 1,
        MacAddressRole,
        HostNameRole,
        CommentRole,
        DhcpBlockedRole,
        WirelessBlockedRole,
        RawBlockedRole,
        UnderOperationRole,
        GroupRole,
    };
    Q_ENUM(Role)

    explicit BannedDevicesModel(ClientsProvider &provider, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    BannedGroup groupAt(int row) const;

    // The MAC in upper case, else the address, else the ids of the device's raw rules.
    static QString groupKey(const BannedGroup &group);

Q_SIGNALS:
    void countChanged();

private:
    friend struct KeyedRowsSync;

    // A group and whether an unban is working on it (a mark the provider holds outside the group).
    struct Row {
        BannedGroup group;
        bool underOperation = false;

        bool operator==(const Row &) const = default;
    };

    void _sync();
    static QVariant _value(const Row &row, int role);

    ClientsProvider &_provider;
    QList<Row> _rows;
};
