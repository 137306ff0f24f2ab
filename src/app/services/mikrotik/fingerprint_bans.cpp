// Bans with fingerprints and the automatic re-ban of devices that come back.
#include "services/mikrotik/fingerprint_bans.h"

#include "core/app_error.h"
#include "models/device_fingerprint.h"
#include "services/device_fingerprint_service.h"
#include "services/mikrotik/ban_operations.h"
#include "services/mikrotik/banned_list.h"
#include "services/mikrotik/client_discovery.h"
#include "utils/ban_comment_markers.h"
#include "utils/tasks.h"

#include <QHash>

namespace {
QVariant optionalValue(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}
} // namespace

FingerprintBans::FingerprintBans(std::shared_ptr<MikroTikSession> session, std::shared_ptr<ClientDiscovery> discovery,
                                 std::shared_ptr<BanOperations> bans, std::shared_ptr<BannedList> bannedList,
                                 std::shared_ptr<DeviceFingerprintService> fingerprints)
    : MikroTikConcern(std::move(session))
    , _discovery(std::move(discovery))
    , _bans(std::move(bans))
    , _bannedList(std::move(bannedList))
    , _fingerprints(std::move(fingerprints))
{
}

QCoro::Task<bool> FingerprintBans::banClientWithFingerprint(std::optional<QString> ip, std::optional<QString> hostName,
                                                            std::optional<QString> mac, std::optional<QString> ssid)
{
    auto self = shared_from_this();
    co_await _requireConnection();
    const DeviceFingerprint fingerprint = DeviceFingerprint::fromClientInfo(ip, mac, hostName, ssid);
    // The PC remembers the device before the router is touched.
    if (_fingerprints) {
        co_await _fingerprints->saveBannedFingerprint(fingerprint);
    }
    const QString reason = BanCommentMarkers::bannedPrefix + QLatin1Char(' ') + fingerprint.fingerprintId();
    co_return co_await _bans->banClient(ip.value_or(QString()), reason, mac);
}

QCoro::Task<bool> FingerprintBans::unbanClientWithFingerprint(std::optional<QString> ip,
                                                              std::optional<QString> hostName,
                                                              std::optional<QString> mac, std::optional<QString> ssid)
{
    auto self = shared_from_this();
    const DeviceFingerprint fingerprint = DeviceFingerprint::fromClientInfo(ip, mac, hostName, ssid);
    if (!co_await _bannedList->unbanClient(ip.value_or(QString()), mac)) {
        co_return false;
    }
    if (_fingerprints) {
        co_await _fingerprints->removeBannedFingerprint(fingerprint);
        co_await _fingerprints->removeBannedFingerprintsForTarget(hostName, ip, mac, ssid);
    }
    co_return true;
}

QCoro::Task<QList<OrderedMap>> FingerprintBans::checkAndBanBannedDevices()
{
    auto self = shared_from_this();
    co_await _requireConnection();
    try {
        QList<DeviceFingerprint> stored;
        if (_fingerprints) {
            stored = co_await _fingerprints->getBannedFingerprints();
        }
        std::optional<QString> deviceIp;
        try {
            const QString what = QStringLiteral("the PC's own address was not found in time");
            deviceIp = co_await withTimeout(_session->clock(), _discovery->getDeviceIp(), deviceIpLimit, what);
        } catch (...) {
        }
        QList<OrderedMap> banned;
        if (stored.isEmpty()) {
            co_return banned;
        }
        const ClientListResult connected = co_await _discovery->getConnectedClients();

        // The managed drop rules by address and by MAC, to skip devices banned already for their fingerprint.
        QHash<QString, QString> commentByTarget;
        try {
            QStringList command{QStringLiteral("/ip/firewall/raw/print")};
            const Reply rules = co_await _talk(std::move(command));
            for (const ReplyRow &rule : rules) {
                if (rule.value(QStringLiteral(".id")).isEmpty() ||
                    rule.value(QStringLiteral("action")) != QLatin1String("drop") ||
                    rule.value(QStringLiteral("chain")) != QLatin1String("prerouting")) {
                    continue;
                }
                const QString comment = rule.value(QStringLiteral("comment"));
                if (const QString address = rule.value(QStringLiteral("src-address")); !address.isEmpty()) {
                    commentByTarget.insert(QStringLiteral("ip:") + address, comment);
                }
                if (const QString mac = rule.value(QStringLiteral("src-mac-address")).toUpper(); !mac.isEmpty()) {
                    commentByTarget.insert(QStringLiteral("mac:") + mac, comment);
                }
            }
        } catch (...) {
        }
        const auto bannedFor = [&](const QString &key, const QString &fingerprintId) {
            const QString comment = commentByTarget.value(key);
            return comment.contains(BanCommentMarkers::autoBannedPrefix) && comment.contains(fingerprintId);
        };

        for (const ClientInfo &client : connected.clients) {
            // The application never bans the PC it runs on.
            if (deviceIp && !deviceIp->isEmpty() && client.ipAddress == deviceIp) {
                continue;
            }
            const DeviceFingerprint own =
                DeviceFingerprint::fromClientInfo(client.ipAddress, client.macAddress, client.hostName, client.ssid);
            const auto match = std::find_if(stored.cbegin(), stored.cend(),
                                            [&](const DeviceFingerprint &f) { return f.matches(own); });
            if (match == stored.cend() || !client.ipAddress) {
                continue;
            }
            try {
                const QString matchedId = match->fingerprintId();
                const QString mac = client.macAddress.value_or(QString()).toUpper();
                if (bannedFor(QStringLiteral("ip:") + *client.ipAddress, matchedId) ||
                    (!mac.isEmpty() && bannedFor(QStringLiteral("mac:") + mac, matchedId))) {
                    continue;
                }
                const QString reason = BanCommentMarkers::autoBannedPrefix + QLatin1Char(' ') + matchedId;
                co_await _bans->banClient(*client.ipAddress, reason, client.macAddress);
                banned.append(OrderedMap{{QStringLiteral("ip_address"), optionalValue(client.ipAddress)},
                                         {QStringLiteral("mac_address"), optionalValue(client.macAddress)},
                                         {QStringLiteral("hostname"), optionalValue(client.hostName)},
                                         {QStringLiteral("device_type"), optionalValue(own.deviceType)},
                                         {QStringLiteral("fingerprint_id"), own.fingerprintId()},
                                         {QStringLiteral("banned_fingerprint_id"), matchedId}});
            } catch (...) {
            }
        }
        co_return banned;
    } catch (...) {
        throw wrapError(QStringLiteral("خطا در بررسی و مسدود کردن دستگاهها: "), std::current_exception());
    }
}
