#include "sim_traffic.h"

#include "sim_router.h"

#include <QSet>

#include <optional>

namespace {
struct Rates {
    quint64 down = 0; // bytes per second towards the device
    quint64 up = 0;   // and from it
};

// Each device's own rates, the same from run to run: FNV-1a of its MAC (in any letter case).
Rates ratesOf(QByteArrayView mac)
{
    quint32 hash = 2166136261u;
    for (const char c : mac) {
        hash = (hash ^ static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c)) * 16777619u;
    }
    const quint64 down = 2'000 + hash % 248'000;
    return {down, down / (3 + (hash >> 20) % 6) + 200};
}

struct Step {
    quint64 down = 0;
    quint64 up = 0;
    quint64 downPackets = 0;
    quint64 upPackets = 0;
};

Step stepOf(QByteArrayView mac, std::chrono::milliseconds elapsed)
{
    const Rates rates = ratesOf(mac);
    const auto ms = static_cast<quint64>(elapsed.count());
    const quint64 down = rates.down * ms / 1000;
    const quint64 up = rates.up * ms / 1000;
    return {down, up, down / 1100 + 1, up / 250 + 1};
}

QByteArray *valueOf(SimItem &row, QByteArrayView name)
{
    for (auto &[property, value] : row.properties) {
        if (property == name) {
            return &value;
        }
    }
    return nullptr;
}

// Adds to a counter ("123") or a pair of counters ("tx,rx"); a counter the row lacks starts from zero and takes its
// place in the menu's print order.
void add(SimTable &table, SimItem &row, const char *name, quint64 first, std::optional<quint64> second = std::nullopt)
{
    QByteArray *value = valueOf(row, name);
    quint64 oldFirst = 0;
    quint64 oldSecond = 0;
    if (value) {
        const qsizetype comma = value->indexOf(',');
        oldFirst = (comma < 0 ? *value : value->left(comma)).toULongLong();
        oldSecond = comma < 0 ? 0 : value->mid(comma + 1).toULongLong();
    }
    QByteArray grown = QByteArray::number(oldFirst + first);
    if (second) {
        grown += ',' + QByteArray::number(oldSecond + *second);
    }
    if (value) {
        *value = std::move(grown);
    } else {
        table.setProperty(row.id, QLatin1String(name), QString::fromLatin1(grown));
    }
}

QByteArray textOf(const SimItem &row, const char *name)
{
    const QByteArray *value = row.find(name);
    return value ? *value : QByteArray();
}
} // namespace

void growSimTraffic(SimRouter &router, std::chrono::milliseconds elapsed)
{
    router.followAccessList();
    if (elapsed.count() <= 0) {
        return;
    }
    const SimCutOffRules rules(router);

    SimTable *registrations = router.options().wireless ? router.table(simRegistrationsPath) : nullptr;
    if (registrations) {
        for (qsizetype at = 0; at < registrations->items().size(); ++at) {
            SimItem &row = registrations->rowAt(at);
            const QByteArray mac = textOf(row, "mac-address");
            if (rules.check(textOf(row, "last-ip"), mac, SimLink::Wireless)) {
                continue;
            }
            const Step step = stepOf(mac, elapsed);
            add(*registrations, row, "bytes", step.down, step.up);
            add(*registrations, row, "packets", step.downPackets, step.upPackets);
        }
    }

    // A session's device is wireless when it is associated or kept out by the access list; only then does the
    // access list decide for it.
    std::optional<QSet<QByteArray>> wireless;
    auto linkOf = [&](const QByteArray &mac) {
        if (!rules.accessListRefuses()) {
            return SimLink::Wired;
        }
        if (!wireless) {
            wireless.emplace();
            if (registrations) {
                for (const SimItem &row : registrations->items()) {
                    wireless->insert(textOf(row, "mac-address").toUpper());
                }
            }
            for (const SimItem &row : router.dissociatedRegistrations()) {
                wireless->insert(textOf(row, "mac-address").toUpper());
            }
        }
        return wireless->contains(mac.toUpper()) ? SimLink::Wireless : SimLink::Wired;
    };
    SimTable &hotspot = *router.table(QStringLiteral("/ip/hotspot/active"));
    for (qsizetype at = 0; at < hotspot.items().size(); ++at) {
        SimItem &row = hotspot.rowAt(at);
        const QByteArray mac = textOf(row, "mac-address");
        if (rules.check(textOf(row, "address"), mac, linkOf(mac))) {
            continue;
        }
        const Step step = stepOf(mac, elapsed);
        add(hotspot, row, "bytes-in", step.up);
        add(hotspot, row, "bytes-out", step.down);
        add(hotspot, row, "packets-in", step.upPackets);
        add(hotspot, row, "packets-out", step.downPackets);
    }
}
