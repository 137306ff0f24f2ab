#include "utils/routeros_duration_parser.h"

#include <QRegularExpression>

namespace {
// One compiled pattern per unit letter: durations are parsed for every lease of a list.
const QRegularExpression &unitPattern(QChar unit)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("(\\d+)w")), QRegularExpression(QStringLiteral("(\\d+)d")),
        QRegularExpression(QStringLiteral("(\\d+)h")), QRegularExpression(QStringLiteral("(\\d+)m")),
        QRegularExpression(QStringLiteral("(\\d+)s")),
    };
    static const QString letters = QStringLiteral("wdhms");
    return patterns[letters.indexOf(unit)];
}
} // namespace

qint64 RouterOsDurationParser::_extractUnit(const QString &text, QChar unit)
{
    const QRegularExpressionMatch match = unitPattern(unit).match(text);
    if (!match.hasMatch()) {
        return 0;
    }
    bool ok = false;
    const qint64 value = match.captured(1).toLongLong(&ok);
    return ok ? value : 0;
}

std::optional<qint64> RouterOsDurationParser::toSeconds(const std::optional<QString> &text)
{
    if (!text) {
        return std::nullopt;
    }
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return _extractUnit(trimmed, QLatin1Char('w')) * 604800 + _extractUnit(trimmed, QLatin1Char('d')) * 86400 +
           _extractUnit(trimmed, QLatin1Char('h')) * 3600 + _extractUnit(trimmed, QLatin1Char('m')) * 60 +
           _extractUnit(trimmed, QLatin1Char('s'));
}
