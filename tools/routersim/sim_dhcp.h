#pragma once

// The simulated router's DHCP server: RouterOS's default configuration (the server "defconf" on "bridge"
// handing out the pool "default-dhcp" on the network 192.168.88.0/24), the commands of its menus as RouterOS runs
// them, and what happens when a device asks for an address (SimRouter::dhcpRequest).

#include <QByteArray>
#include <QString>

class SimRouter;

// How a device's request for an address ended.
enum class SimDhcpResult {
    BoundStatic,    // its static lease is bound
    BoundDynamic,   // its dynamic lease is bound again, or a new one from the server's pool
    NoServer,       // no DHCP server (of the name asked for)
    ServerDisabled, // the server answers nobody
    StaticOnly,     // the server's address-pool is "static-only" and the device has no static lease
    Blocked,        // the device's lease has block-access
    PoolExhausted,  // no free address in the pool or the pools it continues in ("next-pool")
    NoSuchPool,     // the server names a pool that /ip/pool lacks
};

struct SimDhcpOutcome {
    SimDhcpResult result = SimDhcpResult::NoServer;
    QString server;   // the server that was asked
    QString pool;     // its address-pool
    QString address;  // the address the device got; empty when refused
    QByteArray lease; // the device's lease ("*1A"), refused or not; empty when it has none
    bool newLease = false;

    bool bound() const { return result == SimDhcpResult::BoundStatic || result == SimDhcpResult::BoundDynamic; }
    // "got 192.168.88.40", "got 192.168.88.7 (static lease)" or "refused (the reason)".
    QString describe() const;
};

// A device that renewed its lease and was refused.
struct SimRenewal {
    QString mac;
    QString hostName;
    QString address; // the address it had
    SimDhcpOutcome outcome;
};

inline const QString simStaticOnlyPool = QStringLiteral("static-only");

// Adds /ip/dhcp-server, /ip/pool and /ip/dhcp-server/network with RouterOS's default server, pool and network
// (192.168.88.0/24, gateway and DNS server 192.168.88.1), and the special commands of the server and lease menus: a
// server's address-pool must be "static-only" or a pool of /ip/pool, an added server is named "dhcpN" and starts
// disabled, a lease's "blocked" follows its "block-access", an emptied rate-limit is unset, make-static keeps the
// lease's address and MAC.
void addSimDhcpServer(SimRouter &router);
