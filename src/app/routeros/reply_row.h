#pragma once

#include "routeros/router_text.h"
#include "routeros/routeros_wire.h"

#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>
#include <utility>

// One row of a RouterOS reply: attribute names and their values, in the order the router sent them. A flat
// list rather than a map: rows are built by the thousand and hold a dozen attributes, so a search is cheaper
// than a tree node per attribute.
class ReplyRow {
public:
    using Attribute = std::pair<QString, QString>;

    ReplyRow() = default;
    ReplyRow(std::initializer_list<Attribute> attributes);

    // Sets an attribute; a later one of the same name replaces the earlier value in its place.
    void insert(const QString &name, QString value);
    // Sets an attribute from bytes that are not UTF-8, decoded with `codec` (UTF-8 only when none); the row
    // keeps the bytes.
    void insertBytes(const QString &name, QByteArray bytes, std::shared_ptr<const RouterTextCodec> codec = {});
    bool contains(const QString &name) const;
    // The value, or `fallback` when the router did not send the attribute.
    QString value(const QString &name, const QString &fallback = {}) const;
    // The value, or none when the router did not send the attribute.
    std::optional<QString> optionalValue(const QString &name) const;
    QStringList names() const;
    // The value as the router holds it: its text, and its bytes when they are not UTF-8.
    RouterText text(const QString &name) const;
    // Decodes again, with `codec`, every value whose bytes are not UTF-8.
    void decodeTexts(const std::shared_ptr<const RouterTextCodec> &codec);
    bool hasTextsNotInUtf8() const { return !_notUtf8.isEmpty(); }

    bool isEmpty() const { return _attributes.isEmpty(); }
    qsizetype size() const { return _attributes.size(); }
    void reserve(qsizetype size) { _attributes.reserve(size); }
    QList<Attribute>::const_iterator begin() const { return _attributes.cbegin(); }
    QList<Attribute>::const_iterator end() const { return _attributes.cend(); }

    // The same attributes with the same values, in any order.
    bool operator==(const ReplyRow &other) const;

private:
    const Attribute *find(const QString &name) const;

    QList<Attribute> _attributes;
    // The values (rare) whose bytes are not UTF-8, by attribute index.
    struct NotUtf8 {
        qsizetype index;
        RouterText text;
    };
    QList<NotUtf8> _notUtf8;
};

// A router's reply: one row per reply sentence that carries attributes, in the order they arrived.
using Reply = QList<ReplyRow>;

// The reply rows of a reply's sentences: "!" words are skipped, "=name=value" words give attributes (a later
// one of the same name wins), other words are ignored, and a sentence without attributes gives no row.
// Values that are not UTF-8 are decoded with `codec` (UTF-8 only when none) and keep their bytes.
Reply replyRows(const QList<routeros::RawSentence> &sentences, const std::shared_ptr<const RouterTextCodec> &codec = {});
// Decodes again, with `codec`, every value of the reply whose bytes are not UTF-8.
void decodeTexts(Reply &reply, const std::shared_ptr<const RouterTextCodec> &codec);
Reply replyRows(const QList<QStringList> &sentences);
