#include "utils/client_display_name.h"

#include "models/client_info.h"
#include "routeros/reply_row.h"
#include "utils/ban_comment_markers.h"

#include <QRegularExpression>

namespace {
std::optional<QString> textOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    return value.toString();
}
} // namespace

std::optional<QString> ClientDisplayName::_trimmed(const std::optional<QString> &text)
{
    if (!text) {
        return std::nullopt;
    }
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

bool ClientDisplayName::_isBannedComment(const QString &text)
{
    return BanCommentMarkers::isManagedBanComment(text);
}

std::optional<QString> ClientDisplayName::displayNameFromLeaseComment(const std::optional<QString> &comment)
{
    const QString trimmed = comment.value_or(QString()).trimmed();
    if (trimmed.isEmpty() || _isBannedComment(trimmed)) {
        return std::nullopt;
    }
    return _nameBesideMarkers(trimmed);
}

std::optional<QString> ClientDisplayName::_nameBesideMarkers(const QString &trimmed)
{
    static const QRegularExpression runsOfSpace(QStringLiteral("\\s{2,}"));
    QString name = trimmed;
    name.remove(BanCommentMarkers::ban);
    name.remove(BanCommentMarkers::staticLease);
    name = name.replace(runsOfSpace, QStringLiteral(" ")).trimmed();
    if (name.isEmpty() || name.startsWith(BanCommentMarkers::autoBannedPrefix) ||
        name.startsWith(BanCommentMarkers::bannedPrefix) || name.contains(BanCommentMarkers::legacyBan)) {
        return std::nullopt;
    }
    return name;
}

std::optional<QString> ClientDisplayName::bannedDisplayNameFromLease(const ReplyRow &lease)
{
    if (auto name = _nameBesideMarkers(lease.value(QStringLiteral("comment")).trimmed())) {
        return name;
    }
    return displayNameFromLease(lease);
}

std::optional<QString> ClientDisplayName::displayNameFromLease(const ReplyRow &lease)
{
    std::optional<QString> comment;
    if (lease.contains(QStringLiteral("comment"))) {
        comment = lease.value(QStringLiteral("comment"));
    }
    if (auto name = displayNameFromLeaseComment(comment)) {
        return name;
    }
    std::optional<QString> hostName;
    if (lease.contains(QStringLiteral("host-name"))) {
        hostName = lease.value(QStringLiteral("host-name"));
    }
    return _trimmed(hostName);
}

std::optional<QString> ClientDisplayName::displayNameFromLease(const QVariantMap &lease)
{
    if (auto name = displayNameFromLeaseComment(textOf(lease.value(QStringLiteral("comment"))))) {
        return name;
    }
    return _trimmed(textOf(lease.value(QStringLiteral("host-name"))));
}

std::optional<QString> ClientDisplayName::resolveHostName(const ClientInfo &client)
{
    for (const std::optional<QString> &candidate :
         {client.hostName, client.user, client.name, textOf(client.rawData.value(QStringLiteral("identity"))),
          textOf(client.rawData.value(QStringLiteral("host-name")))}) {
        if (auto name = _trimmed(candidate)) {
            return name;
        }
    }
    return _trimmed(displayNameFromLeaseComment(textOf(client.rawData.value(QStringLiteral("comment")))));
}

QString ClientDisplayName::displayLabel(const ClientInfo &client, const QString &devicePrefix, const QString &fallback)
{
    if (auto name = resolveHostName(client)) {
        return *name;
    }
    if (auto address = _trimmed(client.ipAddress)) {
        return devicePrefix + QLatin1Char(' ') + *address;
    }
    if (auto mac = _trimmed(client.macAddress)) {
        return devicePrefix + QLatin1Char(' ') + *mac;
    }
    return fallback;
}
