#pragma once

#include "network/default_route.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Reads the default gateway out of the output of "route print -4" and "ipconfig", and picks the route that
// most likely leads to the router: private, not a VPN, on the PC's own /24, lowest metric.
class WindowsDefaultGatewayParser {
public:
    // The default routes (destination and mask 0.0.0.0) in the order of the table.
    static QList<DefaultRoute> parseRoutePrint(const QString &output);
    // The first valid "Default Gateway" address, or none.
    static std::optional<QString> parseIpconfig(const QString &output);
    static std::optional<DefaultRoute> selectBestRoute(const QList<DefaultRoute> &routes,
                                                       const QStringList &localPrivateIpv4s);

    // A usable table entry: a dotted address other than 0.0.0.0 and 255.255.255.255 (and not "on-link").
    static bool isValidIpv4(const std::optional<QString> &text);
    // Four parts of at most three digits, each from 0 to 255.
    static bool isDottedIpv4(const QString &text);
    // 10/8, 172.16/12 and 192.168/16.
    static bool isPrivateIpv4(const QString &address);
    // 10.8.x.x and 10.9.x.x, the ranges VPN clients commonly hand out.
    static bool looksLikeVpnIpv4(const QString &address);
};

// The full path of a program in the Windows system folder: %SystemRoot%\System32\<fileName>, with
// C:\Windows when SystemRoot is not set. Programs are never run by bare name, so that one planted in the
// working folder or on PATH is never run in their place.
QString windowsSystemProgram(const QString &fileName);
QString windowsSystemProgram(const QString &fileName, const QString &systemRoot);
