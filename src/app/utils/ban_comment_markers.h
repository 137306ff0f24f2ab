#pragma once

#include <QString>

// The marks this application writes into router comments. A ban's objects carry them so that the application
// later finds, groups and lifts its own bans, keeps ban marks out of display names, and recognises a device it
// banned automatically. All literal and case-sensitive.
namespace BanCommentMarkers {
// Start of every raw-rule and access-list comment of a ban; appended to a blocked lease's comment.
inline const QString ban = QStringLiteral("[Tornvale BAN]");
// Comment of a lease that the application created to make a device static. Not a ban mark.
inline const QString staticLease = QStringLiteral("[Tornvale STATIC]");
// The reason of a ban made without one.
inline const QString manualBanReason = QStringLiteral("Manual ban");
// Reason prefixes of a ban made with a stored fingerprint, and of an automatic re-ban.
inline const QString bannedPrefix = QStringLiteral("Banned:");
inline const QString autoBannedPrefix = QStringLiteral("Auto-banned:");
// The older form of the client list's last-resort ban, still recognised everywhere.
inline const QString legacyBan = QStringLiteral("Banned via Pellwin App");

// The suffixes of a ban's three objects: the raw rule by address, the raw rule by MAC, the access-list entry.
inline const QString addressSuffix = QStringLiteral(" - IP");
inline const QString macSuffix = QStringLiteral(" - MAC");
inline const QString wirelessSuffix = QStringLiteral(" - Wireless");

// Whether a comment (absent counts as empty; not trimmed) marks a ban made by this application: it contains
// the ban marker or the older form, or begins with "Auto-banned:" or "Banned:".
bool isManagedBanComment(const QString &comment);
// "[Tornvale BAN] " and the reason trimmed, or "Manual ban" when there is none; with the device's MAC (normal
// form) after it in brackets when one is known, so that each of the ban's objects names its device even where
// the object itself matches only an address: "[Tornvale BAN] Manual ban [F0:18:98:2C:7B:11]".
QString banComment(const QString &reason, const QString &mac = {});
// The MAC a ban comment names in brackets (upper case); empty when it names none, as comments written before
// the MAC was added do not.
QString macNamedIn(const QString &comment);
// The fingerprint identifier of a ban made for a stored fingerprint ("Banned: ID" or "Auto-banned: ID"), as its
// comment holds it; empty for any other comment.
QString fingerprintIdIn(const QString &comment);
// What the objects of one ban share: the trimmed managed comment without its suffix (" - IP", "-mac", ... in
// any letter case and spacing); empty for a comment that is not a managed ban comment.
QString groupKey(const QString &comment);
} // namespace BanCommentMarkers
