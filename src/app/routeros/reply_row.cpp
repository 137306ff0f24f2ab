#include "routeros/reply_row.h"

#include <QStringList>
#include <QVarLengthArray>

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
        const qsizetype index = existing - _attributes.constData();
        _attributes[index].second = std::move(value);
        _notUtf8.removeIf([index](const NotUtf8 &text) { return text.index == index; });
        return;
    }
    _attributes.append({name, std::move(value)});
}

void ReplyRow::insertBytes(const QString &name, QByteArray bytes, std::shared_ptr<const RouterTextCodec> codec)
{
    RouterText text(std::move(bytes), std::move(codec));
    insert(name, text.text());
    const qsizetype index = find(name) - _attributes.constData();
    _notUtf8.append({index, std::move(text)});
}

RouterText ReplyRow::text(const QString &name) const
{
    const Attribute *attribute = find(name);
    if (!attribute) {
        return {};
    }
    const qsizetype index = attribute - _attributes.constData();
    for (const NotUtf8 &text : _notUtf8) {
        if (text.index == index) {
            return text.text;
        }
    }
    return RouterText(attribute->second);
}

void ReplyRow::decodeTexts(const std::shared_ptr<const RouterTextCodec> &codec)
{
    for (NotUtf8 &text : _notUtf8) {
        text.text = RouterText(text.text.bytes(), codec);
        _attributes[text.index].second = text.text.text();
    }
}

void decodeTexts(Reply &reply, const std::shared_ptr<const RouterTextCodec> &codec)
{
    for (ReplyRow &row : reply) {
        if (row.hasTextsNotInUtf8()) {
            row.decodeTexts(codec);
        }
    }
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

std::optional<QString> ReplyRow::optionalValue(const QString &name) const
{
    const Attribute *attribute = find(name);
    return attribute ? std::optional<QString>(attribute->second) : std::nullopt;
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

namespace {
// Decodes each attribute name once and shares the text: rows repeat the same few names thousands of times.
class SharedTexts {
public:
    QString text(QByteArrayView bytes)
    {
        for (const auto &[known, text] : _texts) {
            if (known == bytes) {
                return text;
            }
        }
        QString text = QString::fromUtf8(bytes.data(), bytes.size());
        if (_texts.size() < capacity) {
            _texts.append({bytes, text});
        }
        return text;
    }

private:
    static constexpr qsizetype capacity = 32;
    QVarLengthArray<std::pair<QByteArrayView, QString>, capacity> _texts;
};
} // namespace

Reply replyRows(const QList<routeros::RawSentence> &sentences, const std::shared_ptr<const RouterTextCodec> &codec)
{
    // The views point into `sentences`, which outlive this call.
    SharedTexts names;
    Reply rows;
    rows.reserve(sentences.size());
    for (const routeros::RawSentence &sentence : sentences) {
        ReplyRow row;
        row.reserve(sentence.size());
        for (qsizetype i = 0; i < sentence.size(); ++i) {
            const QByteArrayView word = sentence.word(i);
            if (word.isEmpty() || word.front() != '=') {
                continue; // "!re", "!done", ".tag=..." and the like
            }
            const qsizetype second = word.indexOf('=', 1);
            if (second < 0) {
                continue;
            }
            const QByteArrayView value = word.sliced(second + 1);
            QString text = QString::fromUtf8(value.data(), value.size());
            // A replacement character is either the router's own (rare) or a sign of bytes that are not UTF-8.
            if (text.contains(QChar::ReplacementCharacter) && !RouterTextCodec::isUtf8(value)) {
                row.insertBytes(names.text(word.sliced(1, second - 1)), value.toByteArray(), codec);
            } else {
                row.insert(names.text(word.sliced(1, second - 1)), std::move(text));
            }
        }
        if (!row.isEmpty()) {
            rows.append(std::move(row));
        }
    }
    return rows;
}

Reply replyRows(const QList<QStringList> &sentences)
{
    QList<routeros::RawSentence> raw;
    raw.reserve(sentences.size());
    for (const QStringList &words : sentences) {
        raw.append(routeros::RawSentence::fromWords(words));
    }
    return replyRows(raw);
}
