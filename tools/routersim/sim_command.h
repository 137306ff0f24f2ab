#pragma once

// One command sentence as the router reads it: the command word split into menu and verb, its attribute
// words, its query words, the property list and the tag.

#include <QByteArray>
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

    static SimCommand parse(const QStringList &words);

    // The value of the last attribute called `name`, or none.
    std::optional<QString> attribute(const QString &name) const;
    // The bytes of the attribute called `name` (its text as UTF-8), as the router measures it; none when absent.
    std::optional<QByteArray> attributeBytes(const QString &name) const;
};
