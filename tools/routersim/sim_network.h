#pragma once

// Fills a simulated router with a small network of devices: DHCP leases and ARP rows that look like a
// real home or office LAN (real vendor prefixes, host names, Persian and English comments). The same seed
// always gives the same network.

#include <QString>

class SimRouter;

struct SimNetworkOptions {
    int devices = 0;
    quint32 seed = 1;
    QString subnet = QStringLiteral("192.168.88"); // the first three octets
    int firstHost = 10;                            // addresses are handed out from here upwards
    QString interface = QStringLiteral("bridge");
    QString server = QStringLiteral("defconf");
};

// Adds `devices` leases (and their ARP rows) after the rows already there, skipping addresses in use.
void generateSimNetwork(SimRouter &router, const SimNetworkOptions &definition);

// "1w2d3h4m5s": a duration as RouterOS prints it.
QString simDuration(qint64 seconds);
