#pragma once

#include "utils/ordered_map.h"

#include <QList>
#include <QString>
#include <QStringList>

// An outdoor board whose Wi-Fi settings are shown as the router's own web page rather than edited here.
struct WifiWebViewBoardEntry {
    QStringList boardNames;
    QString modelCode;
};

// The boards shown as a web page, in the order they are tested.
const QList<WifiWebViewBoardEntry> &wifiWebViewBoards();

// Lower case with every character other than a-z and 0-9 removed.
QString normalizeWifiBoardKey(const QString &text);

// Whether the router described by a router information map ("board-name", "model") is one of those boards.
// The model decides when it is usable; the board name is consulted only when it is not.
bool isWifiWebViewBoard(const OrderedMap &routerInfo);
