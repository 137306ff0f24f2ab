#include "utils/ban_comment_markers.h"

#include <QRegularExpression>

namespace BanCommentMarkers {
bool isManagedBanComment(const QString &comment)
{
    return comment.contains(ban) || comment.contains(legacyBan) || comment.startsWith(autoBannedPrefix) ||
           comment.startsWith(bannedPrefix);
}
namespace {
// " [F0:18:98:2C:7B:11]" at the end of a comment (its suffix taken away first).
const QRegularExpression &namedMac()
{
    static const QRegularExpression pattern(QStringLiteral("\\s*\\[([0-9A-Fa-f]{2}(?::[0-9A-Fa-f]{2}){5})\\]$"));
    return pattern;
}
} // namespace

QString banComment(const QString &reason, const QString &mac)
{
    // Replacement characters stand for bytes that were not understood; written, they would replace them.
    const QString trimmed = QString(reason).remove(QChar::ReplacementCharacter).trimmed();
    QString comment = ban + QLatin1Char(' ') + (trimmed.isEmpty() ? manualBanReason : trimmed);
    if (const QString device = mac.trimmed().toUpper(); !device.isEmpty()) {
        comment += QStringLiteral(" [") + device + QLatin1Char(']');
    }
    return comment;
}

QString macNamedIn(const QString &comment)
{
    const QRegularExpressionMatch match = namedMac().match(groupKey(comment));
    return match.hasMatch() ? match.captured(1).toUpper() : QString();
}

QString fingerprintIdIn(const QString &comment)
{
    QString reason = groupKey(comment);
    reason.remove(namedMac());
    reason = reason.trimmed();
    if (reason.startsWith(ban)) {
        reason = reason.mid(ban.size()).trimmed();
    }
    for (const QString &prefix : {bannedPrefix, autoBannedPrefix}) {
        if (reason.startsWith(prefix)) {
            return reason.mid(prefix.size()).trimmed();
        }
    }
    return {};
}

QString groupKey(const QString &comment)
{
    const QString trimmed = comment.trimmed();
    if (trimmed.isEmpty() || !isManagedBanComment(trimmed)) {
        return {};
    }
    static const QRegularExpression suffix(QStringLiteral("\\s*-\\s*(IP|MAC|Wireless)\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString key = trimmed;
    key.remove(suffix);
    return key.trimmed();
}
} // namespace BanCommentMarkers
