#include "platform/network_interfaces.h"

#include <QNetworkInterface>

QList<InterfaceAddress> QtNetworkInterfaces::addresses() const
{
    QList<InterfaceAddress> result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &networkInterface : interfaces) {
        const bool loopbackInterface = networkInterface.flags().testFlag(QNetworkInterface::IsLoopBack);
        const auto entries = networkInterface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            const QHostAddress ip = entry.ip();
            result.append({networkInterface.name(), ip.toString(), ip.protocol() == QAbstractSocket::IPv4Protocol,
                           loopbackInterface || ip.isLoopback()});
        }
    }
    return result;
}

QString QtNetworkInterfaces::hardwareAddressOf(const QString &address) const
{
    const QHostAddress wanted(address.trimmed());
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &networkInterface : interfaces) {
        const auto entries = networkInterface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip() == wanted) {
                return networkInterface.hardwareAddress().toUpper();
            }
        }
    }
    return {};
}
