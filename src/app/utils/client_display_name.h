#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

class ClientInfo;
class ReplyRow;

// Which name a device is shown under: a lease comment that holds a name (never a ban mark), the host name,
// the hotspot user or PPP name, or a neighbour's identity.
class ClientDisplayName {
public:
    // The name a lease comment gives, with the application's markers removed; none for a ban comment.
    static std::optional<QString> displayNameFromLeaseComment(const std::optional<QString> &comment);
    // The name of a router lease row: its comment's name, else its trimmed "host-name".
    static std::optional<QString> displayNameFromLease(const ReplyRow &lease);
    static std::optional<QString> displayNameFromLease(const QVariantMap &lease);
    // The name of a banned device's lease row: its comment beside the ban marker (the name the user gave it),
    // else what displayNameFromLease gives.
    static std::optional<QString> bannedDisplayNameFromLease(const ReplyRow &lease);
    // The first usable name of a record: host name, user, name, then its raw row's identity, host name and
    // comment.
    static std::optional<QString> resolveHostName(const ClientInfo &client);
    // The name, else "<prefix> <address>", else "<prefix> <MAC>", else `fallback`.
    static QString displayLabel(const ClientInfo &client, const QString &devicePrefix, const QString &fallback);

private:
    friend struct ClientDisplayNameTestPeer;

    // Trimmed; none when absent or empty.
    static std::optional<QString> _trimmed(const std::optional<QString> &text);
    static bool _isBannedComment(const QString &text);
    // The trimmed comment without the application's markers; none when nothing of a name is left.
    static std::optional<QString> _nameBesideMarkers(const QString &trimmed);
};
