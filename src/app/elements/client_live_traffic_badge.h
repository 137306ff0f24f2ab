#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ClientsProvider;

// What one live traffic badge shows. Two equal states look the same, so the badge redraws only on a change.
struct ClientTrafficUiState {
    std::optional<qint64> rxBps{};
    std::optional<qint64> txBps{};
    bool showPlaceholder = false;
    bool settled = false;
    bool isPollTarget = false;

    bool operator==(const ClientTrafficUiState &) const = default;
};

// The state behind one badge (download over upload) of a device: it follows the client list's traffic for
// one address and tells its view only when what it shows changes, so a tick of the list repaints only the
// badges whose numbers moved.
class ClientLiveTrafficBadgeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *clients READ clients WRITE setClients NOTIFY clientsChanged)
    Q_PROPERTY(QString ipAddress READ ipAddress WRITE setIpAddress NOTIFY ipAddressChanged)
    Q_PROPERTY(Look look READ look NOTIFY stateChanged)
    Q_PROPERTY(QString rxText READ rxText NOTIFY stateChanged)
    Q_PROPERTY(QString txText READ txText NOTIFY stateChanged)
    Q_PROPERTY(bool active READ active NOTIFY stateChanged)
    Q_PROPERTY(bool rxBold READ rxBold NOTIFY stateChanged)
    Q_PROPERTY(bool txBold READ txBold NOTIFY stateChanged)

public:
    // Nothing (an empty slot), the idle dashes of a row without an address, the placeholder box, or the rates.
    enum Look { Empty, Idle, Placeholder, Rates };
    Q_ENUM(Look)

    explicit ClientLiveTrafficBadgeState(QObject *parent = nullptr);

    static ClientTrafficUiState _selectState(const ClientsProvider &clients, const QString &ip);

    QObject *clients() const;
    void setClients(QObject *clients);
    QString ipAddress() const { return _ipAddress; }
    void setIpAddress(const QString &ip);

    Look look() const;
    QString rxText() const;
    QString txText() const;
    bool active() const;
    bool rxBold() const { return active() && _state.rxBps.value_or(0) > 0; }
    bool txBold() const { return active() && _state.txBps.value_or(0) > 0; }
    const ClientTrafficUiState &state() const { return _state; }

Q_SIGNALS:
    void clientsChanged();
    void ipAddressChanged();
    void stateChanged();

private:
    void _update(bool addressChanged = false);

    QPointer<ClientsProvider> _clients;
    QString _ipAddress;
    ClientTrafficUiState _state;
};
