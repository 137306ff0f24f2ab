#pragma once

// One row of a menu: its id and its properties in the router's order. Values are kept as the bytes the
// router would send, so a row can hold text that is not valid UTF-8 (legacy code-page comments).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <utility>

using SimProperties = QList<std::pair<QByteArray, QByteArray>>;

struct SimItem {
    quint32 id = 0; // 0 for the one row of a single-item menu (printed without ".id")
    SimProperties properties;

    const QByteArray *find(QByteArrayView name) const;
    void set(const QByteArray &name, QByteArray value);
    // Removes a property; false when the item lacks it.
    bool remove(QByteArrayView name);
};

// "*1A": the RouterOS text form of an item id (hexadecimal, upper case).
QByteArray simIdText(quint32 id);
// The id of "*1A", or none when the text is not an id.
std::optional<quint32> parseSimId(QStringView text);
// A property as queries and property lists see it: ".id" is the item's id; other names its properties.
std::optional<QByteArray> simPropertyOf(const SimItem &item, QByteArrayView name);

// Looks up the same property names in one item after another, as a print does for its query words and its
// property list. The rows of a menu mostly share one layout, so each name is tried first where the previous
// item had it: a lookup then costs one comparison instead of a scan of the row.
class SimPropertyLookup {
public:
    explicit SimPropertyLookup(QList<QByteArray> names = {});

    // Adds a name and returns its index.
    qsizetype add(const QByteArray &name);
    qsizetype size() const { return _names.size(); }
    const QByteArray &name(qsizetype index) const { return _names.at(index); }
    // The value of the name at `index` in `item` (for ".id" the item's id text), or none when the item lacks
    // it. The view is valid until the next lookup.
    std::optional<QByteArrayView> value(const SimItem &item, qsizetype index);

private:
    QList<QByteArray> _names;
    QList<qsizetype> _hints;
    std::array<char, 12> _id{}; // "*" and up to 8 hexadecimal digits
};
