#include "utils/wifi_webview_boards.h"

#include "core/log.h"

const QList<WifiWebViewBoardEntry> &wifiWebViewBoards()
{
    static const QList<WifiWebViewBoardEntry> boards{
        {{QStringLiteral("LHG5"), QStringLiteral("RBLHG-5nD")}, QStringLiteral("RBLHG-5nD")},
        {{QStringLiteral("SXTsq lite5")}, QStringLiteral("RBSXTsq5nD")},
        {{QStringLiteral("SXT Lite5")}, QStringLiteral("SXT 5nD r2")},
        {{QStringLiteral("LHG5 ac")}, QStringLiteral("RBLHGG-5acD")},
        {{QStringLiteral("QRT 5")}, QStringLiteral("911G-5HPnD")},
        {{QStringLiteral("QRT 5 ac")}, QStringLiteral("911G-5HPacD")},
        {{QStringLiteral("LHG-5 XL")}, QStringLiteral("RBLHGG-5acD")},
        {{QStringLiteral("SEXTANT 5")}, QStringLiteral("911G-5HPnD")},
        {{QStringLiteral("SXT 6")}, QStringLiteral("RBSXTG-6HPnD")},
    };
    return boards;
}

QString normalizeWifiBoardKey(const QString &text)
{
    QString key;
    key.reserve(text.size());
    for (const QChar c : text.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            key.append(c);
        }
    }
    return key;
}

const QStringList &wirelessUnsupportedBoardKeys()
{
    static const QStringList keys = [] {
        QStringList all;
        for (const WifiWebViewBoardEntry &entry : wifiWebViewBoards()) {
            for (const QString &text : entry.boardNames + QStringList{entry.modelCode}) {
                const QString key = normalizeWifiBoardKey(text);
                if (!all.contains(key)) {
                    all.append(key);
                }
            }
        }
        return all;
    }();
    return keys;
}

bool isWirelessUnsupportedBoard(const OrderedMap &routerInfo)
{
    const QStringList &table = wirelessUnsupportedBoardKeys();
    for (const char *field : {"board-name", "model"}) {
        const QString key = normalizeWifiBoardKey(routerInfo.value(QLatin1String(field)).toString());
        if (!key.isEmpty() && table.contains(key)) {
            return true;
        }
    }
    return false;
}

bool isWifiWebViewBoard(const OrderedMap &routerInfo)
{
    const QString board = routerInfo.value(QStringLiteral("board-name")).toString().trimmed();
    const QString model = routerInfo.value(QStringLiteral("model")).toString().trimmed();
    const QString boardKey = normalizeWifiBoardKey(board);
    const QString modelKey = normalizeWifiBoardKey(model);
    const bool modelUsable = !modelKey.isEmpty() && modelKey != QLatin1String("unknown");
    // "Unknown" is the router information map's placeholder for a model the router did not report.
    const bool modelReported = !model.isEmpty() && model != QLatin1String("Unknown");

    for (const WifiWebViewBoardEntry &entry : wifiWebViewBoards()) {
        if (modelUsable && modelKey == normalizeWifiBoardKey(entry.modelCode)) {
            return true;
        }
        if (modelReported && model.toLower().contains(entry.modelCode.toLower())) {
            return true;
        }
        if (!modelUsable && !boardKey.isEmpty()) {
            for (const QString &name : entry.boardNames) {
                if (boardKey == normalizeWifiBoardKey(name)) {
                    return true;
                }
            }
        }
    }
    return false;
}

bool WifiSettingsRouter::isWebViewWifiBoard(const OrderedMap &routerInfo)
{
    const bool webView = isWifiWebViewBoard(routerInfo);
    logLine(QStringLiteral("[WIFI_SETTINGS] detect board=\"%1\" model=\"%2\" -> webView=%3")
                .arg(routerInfo.value(QStringLiteral("board-name")).toString(),
                     routerInfo.value(QStringLiteral("model")).toString(),
                     webView ? QStringLiteral("true") : QStringLiteral("false")));
    return webView;
}
