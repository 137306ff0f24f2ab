#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ClientsProvider;

// Sits in each row of the connected list and tells the client list whether the row is on screen, so live
// traffic is measured for the rows the user sees. It measures the row as last laid out, at most once per pass
// of the event loop, and reports changes only.
class TrafficListItemVisibility : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *clients READ clients WRITE setClients NOTIFY clientsChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    // The row, and the scrolling list (a Flickable or ListView) whose content holds it.
    Q_PROPERTY(QQuickItem *row READ row WRITE setRow NOTIFY rowChanged)
    Q_PROPERTY(QQuickItem *list READ list WRITE setList NOTIFY listChanged)

public:
    explicit TrafficListItemVisibility(QObject *parent = nullptr);
    ~TrafficListItemVisibility() override;

    // A row from `itemStart` to `itemStart + itemExtent` (content coordinates along the scroll axis) is visible
    // when it overlaps the viewport from `viewStart` to `viewStart + viewExtent`; touching edges do not count.
    static bool overlapsViewport(double itemStart, double itemExtent, double viewStart, double viewExtent);

    QObject *clients() const;
    void setClients(QObject *clients);
    int index() const { return _index; }
    void setIndex(int index);
    QQuickItem *row() const { return _row; }
    void setRow(QQuickItem *row);
    QQuickItem *list() const { return _list; }
    void setList(QQuickItem *list);

    std::optional<bool> lastReported() const { return _lastReported; }

Q_SIGNALS:
    void clientsChanged();
    void indexChanged();
    void rowChanged();
    void listChanged();

private Q_SLOTS:
    void _scheduleReport();

private:
    void _report();
    bool _measureVisible() const;
    void _reportNotVisibleIfShown(int index);

    QPointer<ClientsProvider> _clients;
    QPointer<QQuickItem> _row;
    QPointer<QQuickItem> _list;
    int _index = -1;
    std::optional<bool> _lastReported;
    bool _reportScheduled = false;
};
