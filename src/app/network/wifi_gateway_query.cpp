#include "network/wifi_gateway_query.h"

#include "network/windows_default_gateway.h"

QCoro::Task<std::optional<QString>> SystemWifiGatewayQuery::wifiGatewayIp()
{
    QString overridden = qEnvironmentVariable(overrideVariable).trimmed();
    overridden.remove(QLatin1Char('"'));
    if (WindowsDefaultGatewayParser::isValidIpv4(overridden)) {
        co_return std::optional<QString>(overridden);
    }
#ifdef Q_OS_WIN
    const std::optional<QString> platformGateway = co_await windowsWifiGatewayIp();
    co_return platformGateway;
#else
    co_return std::nullopt;
#endif
}

QCoro::Task<std::optional<QString>> windowsWifiGatewayIp()
{
    co_return std::nullopt;
}
