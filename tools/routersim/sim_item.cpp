#include "sim_item.h"

#include <cstring>

namespace {
// A table shares one copy of each property name among its rows (SimTable interns them), so the same bytes
// usually mean the same name. Otherwise names are short and many share a length ("address", "comment",
// "dynamic"): the first and last bytes tell most of them apart before memcmp is called.
inline bool sameName(const QByteArray &name, QByteArrayView wanted)
{
    const qsizetype size = wanted.size();
    if (name.size() != size) {
        return false;
    }
    const char *data = name.constData();
    const char *other = wanted.data();
    if (data == other || size == 0) {
        return true;
    }
    return data[0] == other[0] && data[size - 1] == other[size - 1] && std::memcmp(data, other, size) == 0;
}
} // namespace

const QByteArray *SimItem::find(QByteArrayView name) const
{
    for (const auto &property : properties) {
        if (sameName(property.first, name)) {
            return &property.second;
        }
    }
    return nullptr;
}

void SimItem::set(const QByteArray &name, QByteArray value)
{
    for (auto &property : properties) {
        if (property.first == name) {
            property.second = std::move(value);
            return;
        }
    }
    properties.append({name, std::move(value)});
}

bool SimItem::remove(QByteArrayView name)
{
    return properties.removeIf([name](const auto &property) { return sameName(property.first, name); }) > 0;
}

QByteArray simIdText(quint32 id)
{
    return '*' + QByteArray::number(id, 16).toUpper();
}

std::optional<quint32> parseSimId(QStringView text)
{
    if (text.size() < 2 || text.front() != QLatin1Char('*')) {
        return std::nullopt;
    }
    bool ok = false;
    const quint32 id = text.mid(1).toUInt(&ok, 16);
    if (!ok || id == 0) {
        return std::nullopt;
    }
    return id;
}

std::optional<QByteArray> simPropertyOf(const SimItem &item, QByteArrayView name)
{
    if (name == ".id") {
        if (item.id == 0) {
            return std::nullopt;
        }
        return simIdText(item.id);
    }
    if (const QByteArray *value = item.find(name)) {
        return *value;
    }
    return std::nullopt;
}

SimPropertyLookup::SimPropertyLookup(QList<QByteArray> names)
    : _names(std::move(names))
    , _hints(_names.size(), 0)
{
}

qsizetype SimPropertyLookup::add(const QByteArray &name)
{
    _names.append(name);
    _hints.append(0);
    return _names.size() - 1;
}

std::optional<QByteArrayView> SimPropertyLookup::value(const SimItem &item, qsizetype index)
{
    const QByteArray &name = _names.at(index);
    if (name == ".id") {
        if (item.id == 0) {
            return std::nullopt;
        }
        static constexpr char digits[] = "0123456789ABCDEF";
        char reversed[8];
        int count = 0;
        for (quint32 rest = item.id; rest != 0; rest >>= 4) {
            reversed[count++] = digits[rest & 0xF];
        }
        _id[0] = '*';
        for (int i = 0; i < count; ++i) {
            _id[1 + i] = reversed[count - 1 - i];
        }
        return QByteArrayView(_id.data(), count + 1);
    }
    const SimProperties &properties = item.properties;
    qsizetype &hint = _hints[index];
    const qsizetype count = properties.size();
    const auto *row = properties.constData();
    if (hint < count && sameName(row[hint].first, name)) {
        return QByteArrayView(row[hint].second);
    }
    for (qsizetype at = 0; at < count; ++at) {
        if (sameName(row[at].first, name)) {
            hint = at;
            return QByteArrayView(row[at].second);
        }
    }
    return std::nullopt;
}
