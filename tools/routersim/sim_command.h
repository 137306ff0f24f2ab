#pragma once

// One command sentence as the router reads it: the command word split into menu and verb, its attribute
// words, its query words, the property list and the tag.

#include "routeros/routeros_wire.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

struct SimCommand {
    QString word;                                  // the whole command word, e.g. "/ip/arp/print"
    QString menu;                                  // "/ip/arp"
    QString verb;                                  // "print"
    QList<std::pair<QString, QString>> attributes; // "=name=value" words in order (.proplist excluded)
    QStringList queries;                           // "?..." words in order, without the question mark
    std::optional<QStringList> proplist;           // "=.proplist=a,b"
    std::optional<QString> tag;                    // ".tag=X"
    // Values that are bytes rather than UTF-8 text, by attribute name: a script's "\HH" escapes write any byte,
    // and a client may send a text in a legacy code page. The attribute's text then holds only a lossy reading.
    QHash<QString, QByteArray> rawValues;

    static SimCommand parse(const QStringList &words);
    // The same, keeping the bytes of attribute values that are not UTF-8.
    static SimCommand parse(const routeros::RawSentence &sentence);

    // The value of the last attribute called `name`, or none.
    std::optional<QString> attribute(const QString &name) const;
    // The bytes of the attribute called `name`: its raw value, else its text as UTF-8; none when absent.
    std::optional<QByteArray> attributeBytes(const QString &name) const;
};
