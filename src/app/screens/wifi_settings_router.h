#pragma once

#include "utils/ordered_map.h"

// Decides which Wi-Fi screen a router gets: the settings form, or the router's own web page for the
// outdoor boards whose Wi-Fi settings are not edited here.
class WifiSettingsRouter {
public:
    // The answer of isWifiWebViewBoard, logged with the board and model it was based on.
    static bool isWebViewWifiBoard(const OrderedMap &routerInfo);
};
