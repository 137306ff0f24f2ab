#include "network/default_route.h"

#include "core/app_error.h"
#include "network/windows_default_gateway.h"
#include "utils/current_device_policy.h"

#include <QFile>
#include <QRegularExpression>
#include <QtEndian>
#include <optional>

namespace {
// /proc/net/route prints each address as the hexadecimal of a 32-bit word holding the address bytes in
// network order, so the bytes read back in the machine's own order give a.b.c.d.
std::optional<QString> addressFromRouteHex(const QString &hex)
{
    bool ok = false;
    const quint32 word = hex.toUInt(&ok, 16);
    if (!ok) {
        return std::nullopt;
    }
    uchar bytes[4];
    qToUnaligned(word, bytes);
    return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
}

std::optional<QString> interfaceAddressFor(const QString &interfaceName, const QString &gateway,
                                           const QList<InterfaceAddress> &addresses)
{
    std::optional<QString> first;
    for (const InterfaceAddress &entry : addresses) {
        if (entry.interfaceName != interfaceName || !entry.isIPv4 || entry.isLoopback) {
            continue;
        }
        if (CurrentDevicePolicy::sameSlash24(entry.address, gateway)) {
            return entry.address;
        }
        if (!first) {
            first = entry.address;
        }
    }
    return first;
}
} // namespace

QList<DefaultRoute> parseProcNetRoute(const QString &table, const QList<InterfaceAddress> &addresses)
{
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT; the first line names
    // them.
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QList<DefaultRoute> routes;
    const QStringList lines = table.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(whitespace, Qt::SkipEmptyParts);
        if (fields.size() < 8 || fields[1] != QLatin1String("00000000") || fields[7] != QLatin1String("00000000")) {
            continue;
        }
        const auto gateway = addressFromRouteHex(fields[2]);
        if (!WindowsDefaultGatewayParser::isValidIpv4(gateway)) {
            continue;
        }
        DefaultRoute route;
        route.gateway = *gateway;
        route.interfaceAddress = interfaceAddressFor(fields[0], route.gateway, addresses);
        bool metricOk = false;
        const int metric = fields[6].toInt(&metricOk);
        route.metric = metricOk ? metric : DefaultRoute::unknownMetric;
        routes.append(route);
    }
    return routes;
}

QList<DefaultRoute> readProcNetRoute(const QString &path, const QList<InterfaceAddress> &addresses)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        throw AppError(QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + file.errorString());
    }
    // /proc files report a size of 0; readAll reads them to their end all the same.
    return parseProcNetRoute(QString::fromLatin1(file.readAll()), addresses);
}
