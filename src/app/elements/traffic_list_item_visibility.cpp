#include "elements/traffic_list_item_visibility.h"

#include "providers/clients_provider.h"

#include <QMetaObject>
#include <QQuickWindow>

TrafficListItemVisibility::TrafficListItemVisibility(QObject *parent)
    : QObject(parent)
{
}

TrafficListItemVisibility::~TrafficListItemVisibility()
{
    _reportNotVisibleIfShown(_index);
}

bool TrafficListItemVisibility::overlapsViewport(double itemStart, double itemExtent, double viewStart,
                                                 double viewExtent)
{
    return itemStart < viewStart + viewExtent && itemStart + itemExtent > viewStart;
}

QObject *TrafficListItemVisibility::clients() const
{
    return _clients;
}

void TrafficListItemVisibility::setClients(QObject *clients)
{
    auto *provider = qobject_cast<ClientsProvider *>(clients);
    if (provider == _clients) {
        return;
    }
    _clients = provider;
    Q_EMIT clientsChanged();
    _scheduleReport();
}

void TrafficListItemVisibility::setIndex(int index)
{
    if (index == _index) {
        return;
    }
    // A row rebuilt for another position first takes back what it said about the old one.
    _reportNotVisibleIfShown(_index);
    _lastReported.reset();
    _index = index;
    Q_EMIT indexChanged();
    _scheduleReport();
}

void TrafficListItemVisibility::setRow(QQuickItem *row)
{
    if (row == _row) {
        return;
    }
    if (_row) {
        disconnect(_row, nullptr, this, nullptr);
    }
    _row = row;
    if (_row) {
        connect(_row, &QQuickItem::yChanged, this, &TrafficListItemVisibility::_scheduleReport);
        connect(_row, &QQuickItem::heightChanged, this, &TrafficListItemVisibility::_scheduleReport);
        connect(_row, &QQuickItem::windowChanged, this, &TrafficListItemVisibility::_scheduleReport);
    }
    Q_EMIT rowChanged();
    _scheduleReport();
}

void TrafficListItemVisibility::setList(QQuickItem *list)
{
    if (list == _list) {
        return;
    }
    if (_list) {
        disconnect(_list, nullptr, this, nullptr);
    }
    _list = list;
    if (_list) {
        // The Flickable's scroll position is a property of a private class: follow its notifications by name.
        connect(_list, SIGNAL(contentYChanged()), this, SLOT(_scheduleReport()));
        connect(_list, &QQuickItem::heightChanged, this, &TrafficListItemVisibility::_scheduleReport);
    }
    Q_EMIT listChanged();
    _scheduleReport();
}

void TrafficListItemVisibility::_scheduleReport()
{
    if (_reportScheduled) {
        return;
    }
    _reportScheduled = true;
    QMetaObject::invokeMethod(this, &TrafficListItemVisibility::_report, Qt::QueuedConnection);
}

void TrafficListItemVisibility::_report()
{
    _reportScheduled = false;
    if (!_clients || _index < 0) {
        return;
    }
    const bool visible = _measureVisible();
    if (_lastReported == visible) {
        return;
    }
    _lastReported = visible;
    _clients->reportTrafficListItemVisibility(_index, visible);
}

bool TrafficListItemVisibility::_measureVisible() const
{
    if (!_row || !_list || !_row->window() || _row->height() <= 0) {
        return false;
    }
    const double contentY = _list->property("contentY").toDouble();
    return overlapsViewport(_row->y(), _row->height(), contentY, _list->height());
}

void TrafficListItemVisibility::_reportNotVisibleIfShown(int index)
{
    if (_lastReported == true && _clients && index >= 0) {
        _clients->reportTrafficListItemVisibility(index, false);
    }
}
