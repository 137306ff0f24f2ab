#include "network/windows_default_gateway.h"

#include "utils/current_device_policy.h"

#include <QRegularExpression>
#include <algorithm>

namespace {
// The first two parts of a four-part address as integers, or none.
std::optional<std::pair<int, int>> leadingOctets(const QString &address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return std::nullopt;
    }
    bool firstOk = false;
    bool secondOk = false;
    const int first = parts[0].toInt(&firstOk);
    const int second = parts[1].toInt(&secondOk);
    if (!firstOk || !secondOk) {
        return std::nullopt;
    }
    return std::pair{first, second};
}

void sortByMetric(QList<DefaultRoute> &routes)
{
    // Stable: routes with equal metrics keep the order of the table.
    std::stable_sort(routes.begin(), routes.end(),
                     [](const DefaultRoute &a, const DefaultRoute &b) { return a.metric < b.metric; });
}
} // namespace

bool WindowsDefaultGatewayParser::isDottedIpv4(const QString &text)
{
    static const QRegularExpression dotted(
        QRegularExpression::anchoredPattern(QStringLiteral(R"((?:\d{1,3}\.){3}\d{1,3})")));
    if (!dotted.match(text).hasMatch()) {
        return false;
    }
    const QStringList parts = text.split(QLatin1Char('.'));
    return std::all_of(parts.begin(), parts.end(), [](const QString &part) { return part.toInt() <= 255; });
}

bool WindowsDefaultGatewayParser::isValidIpv4(const std::optional<QString> &text)
{
    if (!text) {
        return false;
    }
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("0.0.0.0") || trimmed == QLatin1String("255.255.255.255") ||
        trimmed.compare(QLatin1String("on-link"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    return isDottedIpv4(trimmed);
}

bool WindowsDefaultGatewayParser::isPrivateIpv4(const QString &address)
{
    const auto octets = leadingOctets(address);
    if (!octets) {
        return false;
    }
    const auto [first, second] = *octets;
    return first == 10 || (first == 192 && second == 168) || (first == 172 && second >= 16 && second <= 31);
}

bool WindowsDefaultGatewayParser::looksLikeVpnIpv4(const QString &address)
{
    const auto octets = leadingOctets(address);
    return octets && octets->first == 10 && (octets->second == 8 || octets->second == 9);
}

QList<DefaultRoute> WindowsDefaultGatewayParser::parseRoutePrint(const QString &output)
{
    static const QRegularExpression defaultRoute(
        QStringLiteral(R"(^\s*0\.0\.0\.0\s+0\.0\.0\.0\s+(\S+)\s+(\S+)\s+(\d+)\s*$)"));
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));

    QList<DefaultRoute> routes;
    for (const QString &line : output.split(lineBreak)) {
        const QRegularExpressionMatch match = defaultRoute.match(line);
        if (!match.hasMatch()) {
            continue;
        }
        const QString gateway = match.captured(1);
        if (!isValidIpv4(gateway)) {
            continue;
        }
        DefaultRoute route;
        route.gateway = gateway;
        const QString interfaceAddress = match.captured(2);
        if (isValidIpv4(interfaceAddress)) {
            route.interfaceAddress = interfaceAddress;
        }
        bool metricOk = false;
        const int metric = match.captured(3).toInt(&metricOk);
        route.metric = metricOk ? metric : DefaultRoute::unknownMetric;
        routes.append(route);
    }
    return routes;
}

std::optional<QString> WindowsDefaultGatewayParser::parseIpconfig(const QString &output)
{
    static const QRegularExpression gatewayLine(
        QStringLiteral(R"(Default Gateway[ .\t]*:\s*(\d{1,3}(?:\.\d{1,3}){3}))"),
        QRegularExpression::CaseInsensitiveOption);
    auto matches = gatewayLine.globalMatch(output);
    while (matches.hasNext()) {
        const QString address = matches.next().captured(1);
        if (isValidIpv4(address)) {
            return address;
        }
    }
    return std::nullopt;
}

std::optional<DefaultRoute> WindowsDefaultGatewayParser::selectBestRoute(const QList<DefaultRoute> &routes,
                                                                         const QStringList &localPrivateIpv4s)
{
    if (routes.isEmpty()) {
        return std::nullopt;
    }

    QList<DefaultRoute> candidates;
    std::copy_if(routes.begin(), routes.end(), std::back_inserter(candidates),
                 [](const DefaultRoute &route) { return isPrivateIpv4(route.gateway); });
    if (candidates.isEmpty()) {
        candidates = routes;
    }

    QList<DefaultRoute> withoutVpn;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(withoutVpn),
                 [](const DefaultRoute &route) { return !looksLikeVpnIpv4(route.gateway); });
    if (!withoutVpn.isEmpty()) {
        candidates = withoutVpn;
    }

    if (!localPrivateIpv4s.isEmpty()) {
        QList<DefaultRoute> onOwnNetwork;
        std::copy_if(
            candidates.begin(), candidates.end(), std::back_inserter(onOwnNetwork), [&](const DefaultRoute &route) {
                return std::any_of(localPrivateIpv4s.begin(), localPrivateIpv4s.end(), [&](const QString &local) {
                    return CurrentDevicePolicy::sameSlash24(route.gateway, local);
                });
            });
        if (!onOwnNetwork.isEmpty()) {
            sortByMetric(onOwnNetwork);
            return onOwnNetwork.first();
        }
    }

    sortByMetric(candidates);
    return candidates.first();
}

QString windowsSystemProgram(const QString &fileName)
{
    return windowsSystemProgram(fileName, qEnvironmentVariable("SystemRoot"));
}

QString windowsSystemProgram(const QString &fileName, const QString &systemRoot)
{
    QString root = systemRoot.trimmed();
    while (root.endsWith(QLatin1Char('\\')) || root.endsWith(QLatin1Char('/'))) {
        root.chop(1);
    }
    if (root.isEmpty()) {
        root = QStringLiteral("C:\\Windows");
    }
    return root + QStringLiteral("\\System32\\") + fileName;
}
