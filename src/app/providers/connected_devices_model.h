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
        CountsAsStaticRole,
        WaitsForApprovalRole,
        ClientRole,
    };
    Q_ENUM(Role)

    // The words of a row without a name (the display label's prefix and fallback), until the screen gives
    // those of the current language.
    static inline const QString devicePrefix = QStringLiteral("دستگاه");
    static inline const QString unknownDevice = QStringLiteral("دستگاه ناشناس");

    explicit ConnectedDevicesModel(ClientsProvider &provider, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The record of a row, as the provider's window holds it.
    ClientInfo clientAt(int row) const;
    // The words of the display label in the current language; rows without a name change with them.
    void setLabelWords(const QString &prefix, const QString &unknown);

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
    QVariant _value(const Row &row, int role) const;

    ClientsProvider &_provider;
    QList<Row> _rows;
    QString _labelPrefix = devicePrefix;
    QString _labelUnknown = unknownDevice;
};
