#pragma once

#include "screens/screen_controller.h"

#include <QAbstractListModel>

class ClientsProvider;
class ConnectedDevicesModel;

// The home tab: the devices on the network as the client list state holds them. It starts the first load
// when it opens.
class HomePage : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main scaffold")
    Q_PROPERTY(QAbstractListModel *connectedDevices READ connectedDevices CONSTANT)
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)

public:
    HomePage(AppNavigator &navigator, ClientsProvider &clients, ScreenController *holder);

    void start();

    QAbstractListModel *connectedDevices() const;
    bool isLoading() const;
    QString errorMessage() const;
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void stateChanged();

private:
    ClientsProvider &_clients;
    ConnectedDevicesModel *_connectedDevices = nullptr;
};
