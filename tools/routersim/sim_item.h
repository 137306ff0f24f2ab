#pragma once

// One row of a menu: its id and its properties in the router's order. Values are kept as the bytes the
// router would send, so a row can hold text that is not valid UTF-8 (legacy code-page comments).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

using SimProperties = QList<std::pair<QByteArray, QByteArray>>;

struct SimItem {
    quint32 id = 0; // 0 for the one row of a single-item menu (printed without ".id")
    SimProperties properties;

    const QByteArray *find(QByteArrayView name) const;
    void set(const QByteArray &name, QByteArray value);
};

// "*1A": the RouterOS text form of an item id (hexadecimal, upper case).
QByteArray simIdText(quint32 id);
// The id of "*1A", or none when the text is not an id.
std::optional<quint32> parseSimId(QStringView text);
// A property as queries and property lists see it: ".id" is the item's id; other names its properties.
std::optional<QByteArray> simPropertyOf(const SimItem &item, QByteArrayView name);
