#include "utils/ban_comment_markers.h"

#include <QRegularExpression>

namespace BanCommentMarkers {
bool isManagedBanComment(const QString &comment)
{
    return comment.contains(ban) || comment.contains(legacyBan) || comment.startsWith(autoBannedPrefix) ||
           comment.startsWith(bannedPrefix);
}
QString banComment(const QString &reason)
{
    const QString trimmed = reason.trimmed();
    return ban + QLatin1Char(' ') + (trimmed.isEmpty() ? manualBanReason : trimmed);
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
