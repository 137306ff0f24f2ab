#pragma once

#include <QList>
#include <QString>

#include <optional>

class ClientInfo;

// How the PC that runs the application is recognised among the router's clients.
class CurrentDevicePolicy {
public:
    // Trimmed; none when empty or 0.0.0.0.
    static std::optional<QString> normalizeIp(const std::optional<QString> &ip);
    // Trimmed and upper case; none when empty.
    static std::optional<QString> normalizeMac(const std::optional<QString> &mac);
    // Both normalize to the same address.
    static bool ipsEqual(const std::optional<QString> &a, const std::optional<QString> &b);
    // The first record whose address equals `ip` (none when `ip` is no address).
    static const ClientInfo *findClientByIp(const QList<ClientInfo> &clients, const std::optional<QString> &ip);
    // The normalized MAC of that record.
    static std::optional<QString> macForDeviceIp(const QList<ClientInfo> &clients, const std::optional<QString> &ip);
    // Both texts have exactly four dot-separated parts and the first three are equal as text
    // (no numeric reading: "088" and "88" differ).
    static bool sameSlash24(const QString &a, const QString &b);
    // The record is the PC: the same address, or (failing that) the same MAC as the PC's — its own, or the
    // MAC of the list's record that holds the PC's address.
    static bool isCurrentDevice(const ClientInfo &client, const QList<ClientInfo> &clients,
                                const std::optional<QString> &deviceIp, const std::optional<QString> &deviceMac);
    // The same test for a bare address and MAC.
    static bool isCurrentTarget(const QList<ClientInfo> &clients, const std::optional<QString> &deviceIp,
                                const std::optional<QString> &deviceMac, const std::optional<QString> &targetIp,
                                const std::optional<QString> &targetMac);
    // The PC's address among two candidates: one the router lists, else one on the router's /24, else the
    // primary, else the secondary.
    static std::optional<QString> pickBestDeviceIp(const QList<ClientInfo> &clients,
                                                   const std::optional<QString> &primary,
                                                   const std::optional<QString> &routerHost,
                                                   const std::optional<QString> &secondary);
};
