#include "sim_command.h"

SimCommand SimCommand::parse(const QStringList &words)
{
    SimCommand command;
    if (words.isEmpty()) {
        return command;
    }
    command.word = words.first();
    const qsizetype slash = command.word.lastIndexOf(QLatin1Char('/'));
    if (slash > 0) {
        command.menu = command.word.left(slash);
        command.verb = command.word.mid(slash + 1);
    } else {
        command.verb = command.word.mid(1);
    }
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString &word = words.at(i);
        if (word.startsWith(QLatin1Char('='))) {
            // "=name=value"; "=name" alone is a flag attribute with an empty value.
            const qsizetype second = word.indexOf(QLatin1Char('='), 1);
            QString name = second < 0 ? word.mid(1) : word.mid(1, second - 1);
            QString value = second < 0 ? QString() : word.mid(second + 1);
            if (name == QLatin1String(".proplist")) {
                command.proplist = value.isEmpty() ? QStringList() : value.split(QLatin1Char(','));
            } else if (name == QLatin1String(".tag")) {
                command.tag = value;
            } else {
                command.attributes.append({std::move(name), std::move(value)});
            }
        } else if (word.startsWith(QLatin1Char('?'))) {
            command.queries.append(word.mid(1));
        } else if (word.startsWith(QLatin1String(".tag="))) {
            command.tag = word.mid(5);
        }
    }
    return command;
}

SimCommand SimCommand::parse(const routeros::RawSentence &sentence)
{
    SimCommand command = parse(sentence.words());
    for (qsizetype i = 1; i < sentence.size(); ++i) {
        const QByteArrayView word = sentence.word(i);
        const qsizetype second = word.indexOf('=', 1);
        if (!word.startsWith('=') || second < 0) {
            continue;
        }
        const QByteArrayView value = word.sliced(second + 1);
        if (QString::fromUtf8(value).toUtf8() != value) {
            command.rawValues.insert(QString::fromUtf8(word.sliced(1, second - 1)), value.toByteArray());
        }
    }
    return command;
}

std::optional<QString> SimCommand::attribute(const QString &name) const
{
    for (qsizetype i = attributes.size() - 1; i >= 0; --i) {
        if (attributes.at(i).first == name) {
            return attributes.at(i).second;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> SimCommand::attributeBytes(const QString &name) const
{
    if (const auto raw = rawValues.constFind(name); raw != rawValues.cend()) {
        return *raw;
    }
    if (const std::optional<QString> text = attribute(name)) {
        return text->toUtf8();
    }
    return std::nullopt;
}
