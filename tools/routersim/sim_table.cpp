#include "sim_table.h"

#include "sim_query.h"

#include <algorithm>

namespace {
const QString idAttribute = QStringLiteral(".id");
const QString numbersAttribute = QStringLiteral("numbers");

bool isTargetAttribute(const QString &name)
{
    return name == idAttribute || name == numbersAttribute;
}

// Each row's properties live in an allocation of their own, so a print of thousands of rows would wait for
// memory at every row; asking for the rows a little ahead hides most of that wait.
constexpr qsizetype prefetchDistance = 4;

void prefetchRow(const SimItem &item)
{
    const char *properties = reinterpret_cast<const char *>(item.properties.constData());
    const qsizetype bytes = item.properties.size() * static_cast<qsizetype>(sizeof(SimProperties::value_type));
    for (qsizetype at = 0; at < bytes; at += 64) {
        __builtin_prefetch(properties + at);
    }
}
} // namespace

QStringList simPropertyNames(std::initializer_list<const char *> list)
{
    QStringList result;
    result.reserve(static_cast<qsizetype>(list.size()));
    for (const char *name : list) {
        result.append(QLatin1String(name));
    }
    return result;
}

QList<std::pair<QString, QString>> simPropertyValues(std::initializer_list<std::pair<const char *, const char *>> list)
{
    QList<std::pair<QString, QString>> result;
    result.reserve(static_cast<qsizetype>(list.size()));
    for (const auto &[name, value] : list) {
        result.append({QLatin1String(name), QLatin1String(value)});
    }
    return result;
}

SimTable::SimTable(SimTableDefinition definition, const SimBoolStyle *boolStyle)
    : _definition(std::move(definition))
    , _known(_definition.properties.cbegin(), _definition.properties.cend())
    , _booleans(_definition.booleans.cbegin(), _definition.booleans.cend())
    , _boolStyle(boolStyle)
{
    for (qsizetype at = 0; at < _definition.properties.size(); ++at) {
        _order.insert(_definition.properties.at(at).toUtf8(), at);
    }
    if (_definition.single) {
        _items.append(SimItem{});
    }
}

QByteArray SimTable::valueBytes(const QString &property, const QString &value) const
{
    if (_booleans.contains(property)) {
        const QString lower = value.toLower();
        const bool yes = lower == QLatin1String("true") || lower == QLatin1String("yes");
        const bool no = lower == QLatin1String("false") || lower == QLatin1String("no");
        if (yes || no) {
            if (*_boolStyle == SimBoolStyle::YesNo) {
                return yes ? QByteArrayLiteral("yes") : QByteArrayLiteral("no");
            }
            return yes ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
        }
    }
    return value.toUtf8();
}

QByteArray SimTable::valueBytes(const SimCommand &command, const QString &property, const QString &value) const
{
    if (!_booleans.contains(property)) {
        if (const auto raw = command.rawValues.constFind(property); raw != command.rawValues.cend()) {
            return *raw;
        }
    }
    return valueBytes(property, value);
}

QByteArray SimTable::intern(const QByteArray &name)
{
    return *_names.insert(name);
}

QByteArray SimTable::interned(const QByteArray &name) const
{
    const auto found = _names.constFind(name);
    return found == _names.cend() ? name : *found;
}

qsizetype SimTable::indexOf(quint32 id) const
{
    const auto at = std::lower_bound(_items.cbegin(), _items.cend(), id,
                                     [](const SimItem &item, quint32 wanted) { return item.id < wanted; });
    if (at == _items.cend() || at->id != id) {
        return -1;
    }
    return at - _items.cbegin();
}

SimItem *SimTable::item(quint32 id)
{
    const qsizetype index = indexOf(id);
    return index < 0 ? nullptr : &_items[index];
}

const SimItem *SimTable::item(quint32 id) const
{
    const qsizetype index = indexOf(id);
    return index < 0 ? nullptr : &_items[index];
}

const SimItem *SimTable::itemNamed(QByteArrayView name) const
{
    for (const SimItem &candidate : _items) {
        const QByteArray *value = candidate.find("name");
        if (value && *value == name) {
            return &candidate;
        }
    }
    return nullptr;
}

QString SimTable::freeName(const QString &prefix) const
{
    int number = 1;
    while (itemNamed((prefix + QString::number(number)).toUtf8())) {
        ++number;
    }
    return prefix + QString::number(number);
}

std::optional<QString> SimTable::value(const QString &id, const QString &property) const
{
    const SimItem *found = nullptr;
    if (_definition.single) {
        found = &_items.front();
    } else if (const auto parsed = parseSimId(id)) {
        found = item(*parsed);
    }
    if (!found) {
        return std::nullopt;
    }
    const auto bytes = simPropertyOf(*found, property.toUtf8());
    if (!bytes) {
        return std::nullopt;
    }
    return QString::fromUtf8(*bytes);
}

QByteArray SimTable::insert(const SimRow &row, quint32 id)
{
    SimProperties properties;
    properties.reserve(row.size());
    for (const auto &[name, value] : row) {
        properties.append({name.toUtf8(), valueBytes(name, value)});
    }
    return insertRaw(std::move(properties), id);
}

QByteArray SimTable::insertRaw(SimProperties properties, quint32 id)
{
    for (auto &property : properties) {
        property.first = intern(property.first);
    }
    if (_definition.single) {
        _items.front().properties = std::move(properties);
        return {};
    }
    if (id == 0) {
        id = _nextId;
    }
    // Ids are never reused within a run, so the items stay sorted by id and lookups can bisect.
    _nextId = std::max(_nextId, id + 1);
    SimItem added{id, std::move(properties)};
    const auto at = std::lower_bound(_items.begin(), _items.end(), id,
                                     [](const SimItem &item, quint32 wanted) { return item.id < wanted; });
    if (at != _items.end() && at->id == id) {
        *at = std::move(added);
    } else {
        _items.insert(at, std::move(added));
    }
    return simIdText(id);
}

void SimTable::place(SimItem &item, const QByteArray &name, QByteArray value)
{
    SimProperties &properties = item.properties;
    for (auto &property : properties) {
        if (property.first == name) {
            property.second = std::move(value);
            return;
        }
    }
    // Before the first property that RouterOS prints after it; names the menu does not list go last.
    qsizetype at = properties.size();
    if (const auto rank = _order.constFind(name); rank != _order.cend()) {
        for (qsizetype index = 0; index < properties.size(); ++index) {
            const auto other = _order.constFind(properties.at(index).first);
            if (other == _order.cend() || *other > *rank) {
                at = index;
                break;
            }
        }
    }
    properties.insert(at, {intern(name), std::move(value)});
}

void SimTable::setProperty(quint32 id, const QString &property, const QString &value)
{
    if (SimItem *target = _definition.single ? &_items.front() : item(id)) {
        place(*target, property.toUtf8(), valueBytes(property, value));
    }
}

void SimTable::removeProperty(quint32 id, const QString &property)
{
    if (SimItem *target = _definition.single ? &_items.front() : item(id)) {
        target->remove(property.toUtf8());
    }
}

bool SimTable::erase(quint32 id)
{
    const qsizetype index = _definition.single ? -1 : indexOf(id);
    if (index < 0) {
        return false;
    }
    _items.removeAt(index);
    return true;
}

void SimTable::clear()
{
    _items.clear();
    _nextId = 1;
    if (_definition.single) {
        _items.append(SimItem{});
    }
}

void SimTable::restyleBooleans()
{
    if (_booleans.isEmpty()) {
        return;
    }
    QSet<QByteArray> names;
    for (const QString &name : _booleans) {
        names.insert(name.toUtf8());
    }
    const bool yesNo = *_boolStyle == SimBoolStyle::YesNo;
    for (SimItem &row : _items) {
        for (auto &[name, value] : row.properties) {
            if (!names.contains(name)) {
                continue;
            }
            if (value == "true" || value == "yes") {
                value = yesNo ? QByteArrayLiteral("yes") : QByteArrayLiteral("true");
            } else if (value == "false" || value == "no") {
                value = yesNo ? QByteArrayLiteral("no") : QByteArrayLiteral("false");
            }
        }
    }
}

void SimTable::print(const SimCommand &command, SimReply &reply, bool emptyReplies) const
{
    SimQuery query = SimQuery::compile(command.queries);
    const bool countOnly = command.attribute(QStringLiteral("count-only")).has_value();
    std::optional<SimPropertyLookup> wanted;
    if (command.proplist) {
        wanted.emplace();
        for (const QString &name : *command.proplist) {
            wanted->add(interned(name.toUtf8()));
        }
    }
    int count = 0;
    const qsizetype total = _items.size();
    for (qsizetype index = 0; index < total; ++index) {
        const SimItem &item = _items.at(index);
        if (index + prefetchDistance < total) {
            prefetchRow(_items.at(index + prefetchDistance));
        }
        if (!query.matches(item)) {
            continue;
        }
        ++count;
        if (!countOnly) {
            const qsizetype before = reply.bytes().size();
            reply.row(item, wanted ? &*wanted : nullptr);
            if (count == 1) {
                // The first row shows what the rest will take: grow the buffer once, not step by step.
                reply.reserve((reply.bytes().size() - before) * (total - index - 1));
            }
        }
    }
    if (countOnly) {
        reply.doneWithRet(QByteArray::number(count));
        return;
    }
    if (count == 0 && emptyReplies) {
        reply.empty();
    }
    reply.done();
}

void SimTable::checkProperties(const SimCommand &command) const
{
    for (const auto &[name, value] : command.attributes) {
        if (isTargetAttribute(name)) {
            continue;
        }
        if (!_known.contains(name)) {
            throw SimTrap(QStringLiteral("unknown parameter ") + name);
        }
        // Either word pair is taken on input, whatever the router prints.
        if (_booleans.contains(name)) {
            const QString lower = value.toLower();
            if (lower != QLatin1String("yes") && lower != QLatin1String("no") && lower != QLatin1String("true") &&
                lower != QLatin1String("false")) {
                throw SimTrap(QStringLiteral("invalid value of %1, must be either yes or no").arg(name));
            }
        }
    }
}

void SimTable::add(const SimCommand &command, SimReply &reply)
{
    if (_definition.single) {
        throw SimTrap(QStringLiteral("no such command"));
    }
    checkProperties(command);
    // The new row takes the menu's order, as RouterOS prints it: each property from the command, else from
    // the defaults.
    SimProperties properties;
    auto defaultOf = [&](const QString &name) -> std::optional<QString> {
        for (const auto &[defaultName, value] : _definition.defaults) {
            if (defaultName == name) {
                return value;
            }
        }
        return std::nullopt;
    };
    for (const QString &name : _definition.properties) {
        if (const std::optional<QString> given = command.attribute(name)) {
            properties.append({name.toUtf8(), valueBytes(command, name, *given)});
        } else if (const std::optional<QString> value = defaultOf(name)) {
            properties.append({name.toUtf8(), valueBytes(name, *value)});
        }
    }
    reply.doneWithRet(insertRaw(std::move(properties)));
}

QList<quint32> SimTable::targets(const SimCommand &command) const
{
    QString list = command.attribute(idAttribute).value_or(QString());
    if (list.isEmpty()) {
        list = command.attribute(numbersAttribute).value_or(QString());
    }
    if (list.isEmpty()) {
        throw SimTrap(QStringLiteral("no such item"));
    }
    QList<quint32> ids;
    for (const QString &token : list.split(QLatin1Char(','))) {
        const QString wanted = token.trimmed();
        quint32 id = 0;
        if (wanted.startsWith(QLatin1Char('*'))) {
            const std::optional<quint32> parsed = parseSimId(wanted);
            id = parsed && item(*parsed) ? *parsed : 0;
        } else {
            // Items with a "name" can be named by it, as on the console.
            const SimItem *named = itemNamed(wanted.toUtf8());
            id = named ? named->id : 0;
        }
        if (id == 0) {
            throw SimTrap(QStringLiteral("no such item"));
        }
        ids.append(id);
    }
    return ids;
}

void SimTable::set(const SimCommand &command, SimReply &reply)
{
    checkProperties(command);
    const QList<quint32> ids = _definition.single ? QList<quint32>{0} : targets(command);
    for (const quint32 id : ids) {
        SimItem *target = _definition.single ? &_items.front() : item(id);
        for (const auto &[name, value] : command.attributes) {
            if (!isTargetAttribute(name)) {
                place(*target, name.toUtf8(), valueBytes(command, name, value));
            }
        }
    }
    reply.done();
}

void SimTable::remove(const SimCommand &command, SimReply &reply)
{
    if (_definition.single) {
        throw SimTrap(QStringLiteral("no such command"));
    }
    const QList<quint32> ids = targets(command);
    for (const quint32 id : ids) {
        const qsizetype index = indexOf(id);
        if (index >= 0) {
            _items.removeAt(index);
        }
    }
    reply.done();
}

void SimTable::setDisabled(const SimCommand &command, SimReply &reply, bool disabled)
{
    if (_definition.single || !_known.contains(QStringLiteral("disabled"))) {
        throw SimTrap(QStringLiteral("no such command"));
    }
    const QByteArray value =
        valueBytes(QStringLiteral("disabled"), disabled ? QStringLiteral("true") : QStringLiteral("false"));
    for (const quint32 id : targets(command)) {
        item(id)->set("disabled", value);
    }
    reply.done();
}
