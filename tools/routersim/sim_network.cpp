#include "sim_network.h"

#include "sim_router.h"

#include <QRandomGenerator>
#include <QSet>

namespace {
struct DeviceKind {
    const char *oui;      // vendor prefix of the MAC address
    const char *hostName; // "#" is replaced by random upper-case letters and digits, "~" by hex digits
};

// Vendor prefixes and host names as such devices announce them over DHCP.
constexpr DeviceKind kinds[] = {
    {"F0:18:98", "iPhone"},
    {"A4:83:E7", "MacBook-Air"},
    {"3C:22:FB", "iPad"},
    {"8C:F5:A3", "Galaxy-A52"},
    {"5C:E8:EB", "Galaxy-S21"},
    {"64:CC:2E", "Redmi-Note-10"},
    {"28:6C:07", "POCO-X3"},
    {"48:DB:50", "HUAWEI_P30_lite"},
    {"3C:6A:A7", "DESKTOP-#######"},
    {"A0:A4:C5", "LAPTOP-#######"},
    {"54:E1:AD", "ThinkPad-T14"},
    {"3C:D9:2B", "HP2B4F1C"},
    {"A8:23:FE", "LGwebOSTV"},
    {"F0:F0:A4", "Amazon-Echo"},
    {"B8:27:EB", "raspberrypi"},
    {"50:C7:BF", "TL-WA850RE"},
    {"DC:A6:32", "android-~~~~~~~~~~~~~~~~"},
    {"9A:11:5E", ""}, // a phone with a private (random) address and no host name
};

constexpr const char *comments[] = {
    "گوشی مریم", "لپ‌تاپ رضا", "تلویزیون پذیرایی", "Office PC", "Printer", "Guest phone", "دوربین حیاط",
};

QString fill(const char *pattern, QRandomGenerator &random)
{
    static const char alnum[] = "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789";
    static const char hex[] = "0123456789abcdef";
    QString text = QString::fromLatin1(pattern);
    for (QChar &c : text) {
        if (c == QLatin1Char('#')) {
            c = QLatin1Char(alnum[random.bounded(static_cast<int>(sizeof(alnum) - 1))]);
        } else if (c == QLatin1Char('~')) {
            c = QLatin1Char(hex[random.bounded(16)]);
        }
    }
    return text;
}

QString macAddress(const char *oui, QRandomGenerator &random)
{
    QString mac = QString::fromLatin1(oui);
    for (int i = 0; i < 3; ++i) {
        mac += QStringLiteral(":%1").arg(random.bounded(256), 2, 16, QLatin1Char('0')).toUpper();
    }
    return mac;
}
} // namespace

QString simDuration(qint64 seconds)
{
    if (seconds <= 0) {
        return QStringLiteral("0s");
    }
    static constexpr std::pair<qint64, char> units[] = {
        {7 * 86400, 'w'}, {86400, 'd'}, {3600, 'h'}, {60, 'm'}, {1, 's'}};
    QString text;
    for (const auto &[size, unit] : units) {
        if (seconds >= size) {
            text += QString::number(seconds / size) + QLatin1Char(unit);
            seconds %= size;
        }
    }
    return text;
}

void generateSimNetwork(SimRouter &router, const SimNetworkOptions &definition)
{
    SimTable *leases = router.table(QStringLiteral("/ip/dhcp-server/lease"));
    SimTable *arp = router.table(QStringLiteral("/ip/arp"));
    QSet<QByteArray> used;
    for (const SimTable *table : {static_cast<const SimTable *>(leases), static_cast<const SimTable *>(arp)}) {
        for (const SimItem &item : table->items()) {
            if (const QByteArray *address = item.find("address")) {
                used.insert(*address);
            }
        }
    }

    QRandomGenerator random(definition.seed);
    int host = definition.firstHost;
    for (int device = 0; device < definition.devices; ++device) {
        QString address;
        do {
            // Past .254 the generator moves on to the next /24, so large networks stay valid addresses.
            const int block = (host - 1) / 254;
            const QStringList octets = definition.subnet.split(QLatin1Char('.'));
            const int third = octets.value(2).toInt() + block;
            address = QStringLiteral("%1.%2.%3.%4")
                          .arg(octets.value(0), octets.value(1))
                          .arg(third % 256)
                          .arg((host - 1) % 254 + 1);
            ++host;
        } while (used.contains(address.toUtf8()));
        used.insert(address.toUtf8());

        const DeviceKind &kind = kinds[random.bounded(static_cast<int>(std::size(kinds)))];
        const QString mac = macAddress(kind.oui, random);
        const QString clientId = QStringLiteral("1:") + mac.toLower();
        const QString hostName = fill(kind.hostName, random);
        const bool dynamic = random.bounded(100) < 85;
        const bool online = dynamic || random.bounded(3) > 0;
        const bool commented = !dynamic || random.bounded(100) < 15;
        const QString comment =
            commented ? QString::fromUtf8(comments[random.bounded(static_cast<int>(std::size(comments)))]) : QString();

        SimRow lease{{QStringLiteral("address"), address},          {QStringLiteral("mac-address"), mac},
                     {QStringLiteral("client-id"), clientId},       {QStringLiteral("address-lists"), QString()},
                     {QStringLiteral("server"), definition.server}, {QStringLiteral("dhcp-option"), QString()}};
        if (online) {
            lease.append({QStringLiteral("status"), QStringLiteral("bound")});
            lease.append({QStringLiteral("expires-after"), simDuration(60 + random.bounded(540))});
            lease.append({QStringLiteral("last-seen"), simDuration(random.bounded(600))});
            lease.append({QStringLiteral("active-address"), address});
            lease.append({QStringLiteral("active-mac-address"), mac});
            lease.append({QStringLiteral("active-client-id"), clientId});
            lease.append({QStringLiteral("active-server"), definition.server});
            if (!hostName.isEmpty()) {
                lease.append({QStringLiteral("host-name"), hostName});
            }
        } else {
            lease.append({QStringLiteral("status"), QStringLiteral("waiting")});
            lease.append({QStringLiteral("last-seen"), simDuration(3600 + random.bounded(14 * 86400))});
        }
        if (commented) {
            lease.append({QStringLiteral("comment"), comment});
        }
        lease.append({QStringLiteral("radius"), QStringLiteral("false")});
        lease.append({QStringLiteral("dynamic"), dynamic ? QStringLiteral("true") : QStringLiteral("false")});
        lease.append({QStringLiteral("blocked"), QStringLiteral("false")});
        lease.append({QStringLiteral("disabled"), QStringLiteral("false")});
        leases->insert(lease);

        SimRow neighbour{{QStringLiteral("address"), address}};
        if (online) {
            neighbour.append({QStringLiteral("mac-address"), mac});
        }
        neighbour.append({QStringLiteral("interface"), definition.interface});
        neighbour.append({QStringLiteral("published"), QStringLiteral("false")});
        neighbour.append({QStringLiteral("invalid"), QStringLiteral("false")});
        neighbour.append({QStringLiteral("DHCP"), QStringLiteral("false")});
        neighbour.append({QStringLiteral("dynamic"), QStringLiteral("true")});
        neighbour.append({QStringLiteral("complete"), online ? QStringLiteral("true") : QStringLiteral("false")});
        arp->insert(neighbour);
    }
}
