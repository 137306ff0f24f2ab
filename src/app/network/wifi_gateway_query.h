#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// The network-information query for the gateway of the PC's Wi-Fi connection.
class WifiGatewayQuery {
public:
    virtual ~WifiGatewayQuery() = default;

    // The gateway as the platform reports it (an IPv4 address, possibly in double quotes), or none. May
    // throw; callers treat a failure as none.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> wifiGatewayIp() = 0;
};

// The real query: the development override TORNVALE_ROUTER_GATEWAY when it holds an IPv4 address, on every
// platform; then the platform's own query where there is one (none on Linux).
class SystemWifiGatewayQuery : public WifiGatewayQuery {
public:
    static inline const char *const overrideVariable = "TORNVALE_ROUTER_GATEWAY";

    QCoro::Task<std::optional<QString>> wifiGatewayIp() override;
};

// The Windows query for the Wi-Fi connection's gateway. Not implemented yet: gives none, so discovery goes
// on to the routing table.
[[nodiscard]] QCoro::Task<std::optional<QString>> windowsWifiGatewayIp();
