#include "sim_item.h"

const QByteArray *SimItem::find(QByteArrayView name) const
{
    for (const auto &property : properties) {
        if (property.first == name) {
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
