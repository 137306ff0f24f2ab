#include "utils/client_display_policy.h"

#include "models/client_info.h"
#include "utils/wifi_webview_boards.h"

bool ClientDisplayPolicy::hasValidIp(const std::optional<QString> &ip)
{
    if (!ip) {
        return false;
    }
    const QString trimmed = ip->trimmed();
    return !trimmed.isEmpty() && trimmed != QLatin1String("0.0.0.0");
}

bool ClientDisplayPolicy::shouldShowInConnectedList(const ClientInfo &client)
{
    return hasValidIp(client.ipAddress);
}

bool ClientDisplayPolicy::shouldShowInConnectedListUi(const ClientInfo &client)
{
    return shouldShowInConnectedList(client) && client.isOnline != false;
}

bool ClientDisplayPolicy::shouldSkipWirelessEnrichment(const std::optional<OrderedMap> &routerInfo)
{
    if (!routerInfo) {
        return true;
    }
    const QVariant wireless = routerInfo->value(QStringLiteral("wireless-features-enabled"));
    if (wireless.typeId() == QMetaType::Bool && !wireless.toBool()) {
        return true;
    }
    return isWifiWebViewBoard(*routerInfo);
}
