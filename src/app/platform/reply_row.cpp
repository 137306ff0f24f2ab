#include "platform/reply_row.h"

#include <QStringList>

ReplyRow::ReplyRow(std::initializer_list<Attribute> attributes)
{
    _attributes.reserve(static_cast<qsizetype>(attributes.size()));
    for (const auto &[name, value] : attributes) {
        insert(name, value);
    }
}

const ReplyRow::Attribute *ReplyRow::find(const QString &name) const
{
    for (const Attribute &attribute : _attributes) {
        if (attribute.first == name) {
            return &attribute;
        }
    }
    return nullptr;
}

void ReplyRow::insert(const QString &name, QString value)
{
    if (const Attribute *existing = find(name)) {
        const_cast<Attribute *>(existing)->second = std::move(value);
        return;
    }
    _attributes.append({name, std::move(value)});
}

bool ReplyRow::contains(const QString &name) const
{
    return find(name) != nullptr;
}

QString ReplyRow::value(const QString &name, const QString &fallback) const
{
    const Attribute *attribute = find(name);
    return attribute ? attribute->second : fallback;
}

QStringList ReplyRow::names() const
{
    QStringList result;
    result.reserve(_attributes.size());
    for (const Attribute &attribute : _attributes) {
        result.append(attribute.first);
    }
    return result;
}

bool ReplyRow::operator==(const ReplyRow &other) const
{
    if (size() != other.size()) {
        return false;
    }
    for (const Attribute &attribute : _attributes) {
        const Attribute *match = other.find(attribute.first);
        if (!match || match->second != attribute.second) {
            return false;
        }
    }
    return true;
}
