#include "utils/ban_comment_markers.h"

namespace BanCommentMarkers {
bool isManagedBanComment(const QString &comment)
{
    return comment.contains(ban) || comment.contains(legacyBan) || comment.startsWith(autoBannedPrefix) ||
           comment.startsWith(bannedPrefix);
}
} // namespace BanCommentMarkers
