#include "models/device_fingerprint.h"

#include "core/app_error.h"

#include <QStringList>

namespace {
// The trimmed text in the given case, or empty.
QString part(const std::optional<QString> &text, bool upper)
{
    if (!text) {
        return {};
    }
    return upper ? text->trimmed().toUpper() : text->trimmed().toLower();
}

// A name as compared: a Persian name read from a Windows-1256 text holds the Arabic yeh and kaf where one
// typed in UTF-8 holds the Persian letters; both are the same name.
QString comparableName(const std::optional<QString> &text)
{
    QString name = part(text, false);
    name.replace(QChar(0x064A), QChar(0x06CC)).replace(QChar(0x0643), QChar(0x06A9));
    return name;
}

std::optional<QString> guessDeviceType(const std::optional<QString> &hostname)
{
    if (!hostname || hostname->isEmpty()) {
        return std::nullopt;
    }
    const QString name = hostname->toLower();
    struct Rule {
        QStringList words;
        const char *type;
    };
    static const QList<Rule> rules{
        {{QStringLiteral("iphone")}, "iPhone"},
        {{QStringLiteral("ipad")}, "iPad"},
        {{QStringLiteral("samsung"), QStringLiteral("galaxy")}, "Samsung"},
        {{QStringLiteral("xiaomi"), QStringLiteral("redmi")}, "Xiaomi"},
        {{QStringLiteral("huawei")}, "Huawei"},
        {{QStringLiteral("macbook"), QStringLiteral("imac")}, "Mac"},
        {{QStringLiteral("android")}, "Android"},
    };
    for (const Rule &rule : rules) {
        for (const QString &word : rule.words) {
            if (name.contains(word)) {
                return QString::fromLatin1(rule.type);
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> textField(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QLatin1String(key));
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    if (value.typeId() != QMetaType::QString) {
        throw AppError(QStringLiteral("DeviceFingerprint: \"%1\" must be a text").arg(QLatin1String(key)));
    }
    return value.toString();
}

QVariant optionalValue(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

const QString isoFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
} // namespace

DeviceFingerprint DeviceFingerprint::fromClientInfo(const Text &ipAddress, const Text &macAddress, const Text &hostname,
                                                    const Text &ssid)
{
    DeviceFingerprint fingerprint;
    if (macAddress && macAddress->size() >= 8) {
        const QStringList octets = macAddress->split(QLatin1Char(':'));
        if (octets.size() >= 3) {
            fingerprint.macVendor = octets.mid(0, 3).join(QLatin1Char(':')).toUpper();
        }
    }
    fingerprint.deviceType = guessDeviceType(hostname);
    fingerprint.hostname = hostname;
    fingerprint.ssid = ssid;
    fingerprint.macAddress = macAddress;
    fingerprint.ipAddress = ipAddress;
    return fingerprint;
}

QString DeviceFingerprint::fingerprintId() const
{
    QStringList parts;
    for (const QString &value :
         {part(hostname, false), part(deviceType, false), part(macVendor, true), part(ssid, false)}) {
        if (!value.isEmpty()) {
            parts.append(value);
        }
    }
    // A name shown with replacement characters (a code page the setting does not decode) is never written to
    // the router as them: ban comments carry this identifier.
    return parts.join(QLatin1Char('|')).remove(QChar::ReplacementCharacter);
}

QString DeviceFingerprint::toString() const
{
    const auto shown = [](const Text &text) { return text.value_or(QStringLiteral("null")); };
    return QStringLiteral("DeviceFingerprint(hostname: ") + shown(hostname) + QStringLiteral(", deviceType: ") +
           shown(deviceType) + QStringLiteral(", macVendor: ") + shown(macVendor) +
           QStringLiteral(", fingerprintId: ") + fingerprintId() + QLatin1Char(')');
}

OrderedMap DeviceFingerprint::toMap() const
{
    OrderedMap map{
        {QStringLiteral("hostname"), optionalValue(hostname)},
        {QStringLiteral("mac_vendor"), optionalValue(macVendor)},
        {QStringLiteral("device_type"), optionalValue(deviceType)},
        {QStringLiteral("ssid"), optionalValue(ssid)},
        {QStringLiteral("mac_address"), optionalValue(macAddress)},
        {QStringLiteral("ip_address"), optionalValue(ipAddress)},
        {QStringLiteral("banned_at"), bannedAt ? QVariant(bannedAt->toString(isoFormat)) : QVariant()},
        {QStringLiteral("comment"), optionalValue(comment)},
    };
    if (!exemptMacs.isEmpty()) {
        map.insert(QStringLiteral("exempt_macs"), exemptMacs);
    }
    return map;
}

DeviceFingerprint DeviceFingerprint::fromMap(const QVariantMap &map)
{
    DeviceFingerprint fingerprint;
    fingerprint.hostname = textField(map, "hostname");
    fingerprint.macVendor = textField(map, "mac_vendor");
    fingerprint.deviceType = textField(map, "device_type");
    fingerprint.ssid = textField(map, "ssid");
    fingerprint.macAddress = textField(map, "mac_address");
    fingerprint.ipAddress = textField(map, "ip_address");
    fingerprint.comment = textField(map, "comment");
    if (const auto bannedAt = textField(map, "banned_at")) {
        QDateTime parsed = QDateTime::fromString(*bannedAt, Qt::ISODateWithMs);
        if (!parsed.isValid()) {
            throw AppError(QStringLiteral("DeviceFingerprint: \"banned_at\" is no date-time: ") + *bannedAt);
        }
        fingerprint.bannedAt = parsed.toLocalTime();
    }
    if (const QVariant exempt = map.value(QStringLiteral("exempt_macs")); exempt.isValid() && !exempt.isNull()) {
        if (exempt.typeId() != QMetaType::QVariantList && exempt.typeId() != QMetaType::QStringList) {
            throw AppError(QStringLiteral("DeviceFingerprint: \"exempt_macs\" must be a list"));
        }
        for (const QVariant &mac : exempt.toList()) {
            if (mac.typeId() != QMetaType::QString) {
                throw AppError(QStringLiteral("DeviceFingerprint: \"exempt_macs\" must hold texts"));
            }
            fingerprint.exemptMacs.append(mac.toString().trimmed().toUpper());
        }
    }
    return fingerprint;
}

bool DeviceFingerprint::exempts(const Text &mac) const
{
    const QString device = part(mac, true);
    return !device.isEmpty() && exemptMacs.contains(device);
}

bool DeviceFingerprint::matches(const DeviceFingerprint &other) const
{
    const QString name = comparableName(hostname);
    if (!name.isEmpty() && name == comparableName(other.hostname)) {
        return true;
    }
    const QString vendor = part(macVendor, true);
    const QString type = part(deviceType, false);
    const QString network = part(ssid, false);
    return !vendor.isEmpty() && !type.isEmpty() && !network.isEmpty() && vendor == part(other.macVendor, true) &&
           type == part(other.deviceType, false) && network == part(other.ssid, false);
}
