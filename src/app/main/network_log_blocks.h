#pragma once

#include <QCoroTask>

class MikroTikServiceManager;
class NetworkInfoService;
class SettingsService;

// The diagnostic blocks of the log: the PC's address, its default gateway and the connection settings at
// start-up (`_logNetworkInfoOnStartup`), and the same with the router connection and a summary when the main
// window opens (`_loadNetworkInfo`). A failure is logged and goes no further.
[[nodiscard]] QCoro::Task<void> logNetworkInfoOnStartup(NetworkInfoService &network, SettingsService &settings);
[[nodiscard]] QCoro::Task<void> logMainWindowNetworkInfo(NetworkInfoService &network, MikroTikServiceManager &manager);
