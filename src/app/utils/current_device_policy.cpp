#include "utils/current_device_policy.h"

#include "models/client_info.h"

#include <QSet>
#include <QStringList>

std::optional<QString> CurrentDevicePolicy::normalizeIp(const std::optional<QString> &ip)
{
    if (!ip) {
        return std::nullopt;
    }
    QString trimmed = ip->trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("0.0.0.0")) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<QString> CurrentDevicePolicy::normalizeMac(const std::optional<QString> &mac)
{
    if (!mac) {
        return std::nullopt;
    }
    QString normal = mac->trimmed().toUpper();
    if (normal.isEmpty()) {
        return std::nullopt;
    }
    return normal;
}

bool CurrentDevicePolicy::ipsEqual(const std::optional<QString> &a, const std::optional<QString> &b)
{
    const auto left = normalizeIp(a);
    return left && left == normalizeIp(b);
}

const ClientInfo *CurrentDevicePolicy::findClientByIp(const QList<ClientInfo> &clients,
                                                      const std::optional<QString> &ip)
{
    const auto wanted = normalizeIp(ip);
    if (!wanted) {
        return nullptr;
    }
    for (const ClientInfo &client : clients) {
        if (normalizeIp(client.ipAddress) == wanted) {
            return &client;
        }
    }
    return nullptr;
}

std::optional<QString> CurrentDevicePolicy::macForDeviceIp(const QList<ClientInfo> &clients,
                                                           const std::optional<QString> &ip)
{
    const ClientInfo *client = findClientByIp(clients, ip);
    return client ? normalizeMac(client->macAddress) : std::nullopt;
}

bool CurrentDevicePolicy::sameSlash24(const QString &a, const QString &b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    if (left.size() != 4 || right.size() != 4) {
        return false;
    }
    return left[0] == right[0] && left[1] == right[1] && left[2] == right[2];
}

bool CurrentDevicePolicy::isCurrentDevice(const ClientInfo &client, const QList<ClientInfo> &clients,
                                          const std::optional<QString> &deviceIp,
                                          const std::optional<QString> &deviceMac)
{
    return isCurrentTarget(clients, deviceIp, deviceMac, client.ipAddress, client.macAddress);
}

bool CurrentDevicePolicy::isCurrentTarget(const QList<ClientInfo> &clients, const std::optional<QString> &deviceIp,
                                          const std::optional<QString> &deviceMac,
                                          const std::optional<QString> &targetIp,
                                          const std::optional<QString> &targetMac)
{
    if (ipsEqual(targetIp, deviceIp)) {
        return true;
    }
    std::optional<QString> mac = normalizeMac(deviceMac);
    if (!mac) {
        mac = macForDeviceIp(clients, deviceIp);
    }
    const auto target = normalizeMac(targetMac);
    return mac && target && *mac == *target;
}

std::optional<QString> CurrentDevicePolicy::pickBestDeviceIp(const QList<ClientInfo> &clients,
                                                             const std::optional<QString> &primary,
                                                             const std::optional<QString> &routerHost,
                                                             const std::optional<QString> &secondary)
{
    const auto first = normalizeIp(primary);
    const auto second = normalizeIp(secondary);
    const auto router = normalizeIp(routerHost);
    QSet<QString> listed;
    for (const ClientInfo &client : clients) {
        if (const auto ip = normalizeIp(client.ipAddress)) {
            listed.insert(*ip);
        }
    }
    if (first && listed.contains(*first)) {
        return first;
    }
    if (second && listed.contains(*second)) {
        return second;
    }
    if (first && router && sameSlash24(*first, *router)) {
        return first;
    }
    if (second && router && sameSlash24(*second, *router)) {
        return second;
    }
    return first ? first : second;
}
