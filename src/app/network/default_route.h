#pragma once

#include "platform/network_interfaces.h"

#include <QList>
#include <QString>

#include <optional>

// One default route of the IPv4 routing table.
struct DefaultRoute {
    // The metric of a route whose table gives no readable one: it loses to every real metric.
    static constexpr int unknownMetric = 1 << 30;

    QString gateway;
    std::optional<QString> interfaceAddress;
    int metric = unknownMetric;

    bool operator==(const DefaultRoute &) const = default;
};

// Linux: the default routes (destination and mask 00000000) of a /proc/net/route table, in the order of the
// file. Each route's interface address is the interface's IPv4 address, preferring one on the gateway's /24.
QList<DefaultRoute> parseProcNetRoute(const QString &table, const QList<InterfaceAddress> &addresses);
// Reads and parses the file; throws an AppError when it cannot be read.
QList<DefaultRoute> readProcNetRoute(const QString &path, const QList<InterfaceAddress> &addresses);
