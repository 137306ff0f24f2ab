#include "main/home_page.h"

#include "providers/clients_provider.h"
#include "providers/connected_devices_model.h"
#include "utils/tasks.h"

HomePage::HomePage(AppNavigator &navigator, ClientsProvider &clients, ScreenController *holder)
    : ScreenController(navigator, screenView(QStringLiteral("main/HomePageView.qml")), holder)
    , _clients(clients)
    , _connectedDevices(new ConnectedDevicesModel(clients, this))
{
    connect(&clients, &ClientsProvider::changed, this, &HomePage::stateChanged);
}

void HomePage::start()
{
    startDetached(_clients.initialize());
}

QAbstractListModel *HomePage::connectedDevices() const
{
    return _connectedDevices;
}

bool HomePage::isLoading() const
{
    return _clients.isLoading() && !_clients.deviceListReady();
}

QString HomePage::errorMessage() const
{
    return _clients.errorMessage().value_or(QString());
}

void HomePage::refresh()
{
    startDetached(_clients.refresh());
}
