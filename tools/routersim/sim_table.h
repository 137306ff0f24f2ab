#pragma once

// A menu of the simulated router (e.g. "/ip/arp") and its generic commands: print (with property list and
// queries), add, set, remove, enable and disable. A single-item menu (e.g. "/system/identity") holds one
// row without an id and only prints and sets it.

#include "sim_command.h"
#include "sim_item.h"
#include "sim_reply.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <initializer_list>

// How a router prints booleans: RouterOS 7 says true/false, older versions yes/no.
enum class SimBoolStyle { TrueFalse, YesNo };

struct SimTableDefinition {
    QString path;
    QStringList properties;                      // what add and set accept
    QStringList booleans;                        // properties printed in the router's boolean style
    QList<std::pair<QString, QString>> defaults; // values an added item starts with
    bool single = false;
};

// Rows as tests and scenarios write them.
using SimRow = QList<std::pair<QString, QString>>;

// A definition's property names and default values, from plain text.
QStringList simPropertyNames(std::initializer_list<const char *> list);
QList<std::pair<QString, QString>> simPropertyValues(std::initializer_list<std::pair<const char *, const char *>> list);

class SimTable {
public:
    SimTable(SimTableDefinition definition, const SimBoolStyle *boolStyle);

    const SimTableDefinition &definition() const { return _definition; }
    const QString &path() const { return _definition.path; }
    bool isSingle() const { return _definition.single; }
    bool knows(const QString &property) const { return _known.contains(property); }

    // Seeding and inspection (scenarios, generators, tests). No property checks here.
    // Adds a row (`id` 0 takes the next free id) and returns its id text ("*N"); a single-item menu's row
    // is replaced instead. Booleans are written in the router's style.
    QByteArray insert(const SimRow &row, quint32 id = 0);
    // Adds a row with raw property bytes (booleans as they are); `id` 0 takes the next free id.
    QByteArray insertRaw(SimProperties properties, quint32 id = 0);
    const QList<SimItem> &items() const { return _items; }
    SimItem *item(quint32 id);
    // The first item whose "name" is these bytes; none when there is none.
    const SimItem *itemNamed(QByteArrayView name) const;
    // The first of "<prefix>1", "<prefix>2", ... that no item is named, as RouterOS names an item added without one.
    QString freeName(const QString &prefix) const;
    // The row at this place (0 to items().size() - 1), to change its values in place as the router does.
    SimItem &rowAt(qsizetype index) { return _items[index]; }
    const SimItem *item(quint32 id) const;
    // The value of a property of the item with this id text, as text; none when absent.
    std::optional<QString> value(const QString &id, const QString &property) const;
    // Sets a property of the item with this id (a boolean in the router's style), as the router itself changes
    // a row: a property the item lacks takes its place in the menu's print order.
    void setProperty(quint32 id, const QString &property, const QString &value);
    // Removes a property from the item with this id (it is then absent from prints).
    void removeProperty(quint32 id, const QString &property);
    // Removes the item with this id, as the router itself drops a row; false when there is none.
    bool erase(quint32 id);
    // No rows; ids start again from *1, as in a menu never used.
    void clear();
    // Rewrites every boolean in the router's current style (rows written before the style changed).
    void restyleBooleans();

    // The generic commands. They write the whole reply, or throw SimTrap: add and set refuse a property the menu
    // lacks ("unknown parameter NAME") and a boolean that is not yes, no, true or false ("invalid value of NAME,
    // must be either yes or no").
    void print(const SimCommand &command, SimReply &reply, bool emptyReplies) const;
    void add(const SimCommand &command, SimReply &reply);
    void set(const SimCommand &command, SimReply &reply);
    void remove(const SimCommand &command, SimReply &reply);
    void setDisabled(const SimCommand &command, SimReply &reply, bool disabled);

    // The items a command names by "=.id=" or "=numbers=": ids ("*1,*2") or values of "name". Throws
    // "no such item" when any is missing.
    QList<quint32> targets(const SimCommand &command) const;

    // A value as this menu stores it: booleans ("yes", "true", ...) in the router's style, the rest as UTF-8.
    QByteArray valueBytes(const QString &property, const QString &value) const;
    // A command's value as this menu stores it: as valueBytes, but raw bytes (SimCommand::rawValues) as they are.
    QByteArray valueBytes(const SimCommand &command, const QString &property, const QString &value) const;

private:
    // The table's one copy of a property name: rows that share their names' bytes stay small and a print
    // compares names mostly by address.
    QByteArray intern(const QByteArray &name);
    QByteArray interned(const QByteArray &name) const;
    // Sets a property, placing one the item lacks in the menu's print order.
    void place(SimItem &item, const QByteArray &name, QByteArray value);
    void checkProperties(const SimCommand &command) const;
    qsizetype indexOf(quint32 id) const;

    SimTableDefinition _definition;
    QSet<QString> _known;
    QSet<QString> _booleans;
    QHash<QByteArray, qsizetype> _order; // a property's place in the print order
    QSet<QByteArray> _names;
    const SimBoolStyle *_boolStyle;
    QList<SimItem> _items;
    quint32 _nextId = 1;
};
