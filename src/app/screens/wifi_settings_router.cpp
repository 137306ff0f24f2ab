#include "screens/wifi_settings_router.h"

#include "utils/log.h"
#include "utils/wifi_webview_boards.h"

bool WifiSettingsRouter::isWebViewWifiBoard(const OrderedMap &routerInfo)
{
    const bool webView = isWifiWebViewBoard(routerInfo);
    logLine(QStringLiteral("[WIFI_SETTINGS] detect board=\"%1\" model=\"%2\" -> webView=%3")
                .arg(routerInfo.value(QStringLiteral("board-name")).toString(),
                     routerInfo.value(QStringLiteral("model")).toString(),
                     webView ? QStringLiteral("true") : QStringLiteral("false")));
    return webView;
}
