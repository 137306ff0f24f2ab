#pragma once

#include "models/client_info.h"

#include <QAbstractListModel>

class ClientsProvider;

// The connected tab's rows for QML: the provider's displayed window, kept in step with it row by row (a device
// is found again by its action key), so the list does not jump and a change to one device repaints only its row.
// The provider must outlive the model.
class ConnectedDevicesModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        DisplayNameRole = Qt::UserRole + 1,
        IpAddressRole,
        MacAddressRole,
        HostNameRole,
        TypeRole,
        SourceRole,
        InterfaceRole,
        SsidRole,
        SignalStrengthRole,
        IsStaticLeaseRole,
        IsOnlineRole,
        IsCurrentDeviceRole,
        UnderOperationRole,
        ApprovalInProgressRole,
        ClientRole,
    };
    Q_ENUM(Role)

    // The words of a row without a name (the display label's prefix and fallback).
    static inline const QString devicePrefix = QStringLiteral("دستگاه");
    static inline const QString unknownDevice = QStringLiteral("دستگاه ناشناس");

    explicit ConnectedDevicesModel(ClientsProvider &provider, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    friend struct KeyedRowsSync;

    // A record with the marks the provider holds about it outside the record, so that a mark that changes
    // alone changes the row.
    struct Row {
        ClientInfo client;
        bool isCurrentDevice = false;
        bool underOperation = false;
        bool approvalInProgress = false;

        bool operator==(const Row &) const = default;
    };

    void _sync();
    static QVariant _value(const Row &row, int role);

    ClientsProvider &_provider;
    QList<Row> _rows;
};
