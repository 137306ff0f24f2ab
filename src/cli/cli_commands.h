#pragma once

#include "cli_support.h"

#include <QCoroTask>
#include <QStringList>

#include <optional>

[[nodiscard]] QCoro::Task<int> runApiCommand(RouterOptions options, QStringList words);
[[nodiscard]] QCoro::Task<int> runInfoCommand(RouterOptions options);
[[nodiscard]] QCoro::Task<int> runClientsCommand(RouterOptions options, bool json);
[[nodiscard]] QCoro::Task<int> runAllClientsCommand(RouterOptions options, bool json);
[[nodiscard]] QCoro::Task<int> runDeviceIpCommand(RouterOptions options);
[[nodiscard]] QCoro::Task<int> runLockCommand(RouterOptions options, bool lock, bool json);
[[nodiscard]] QCoro::Task<int> runLockStatusCommand(RouterOptions options, bool json);
[[nodiscard]] QCoro::Task<int> runMakeStaticCommand(RouterOptions options, QString target, bool json);
[[nodiscard]] QCoro::Task<int> runRenameCommand(RouterOptions options, QString target, QString name, bool json);
[[nodiscard]] QCoro::Task<int> runBanCommand(RouterOptions options, QString ip, QString mac, QString reason, bool json);
// Exits 1 when something on the router still bans the device.
[[nodiscard]] QCoro::Task<int> runUnbanCommand(RouterOptions options, QString target, bool json);
[[nodiscard]] QCoro::Task<int> runBannedCommand(RouterOptions options, bool fast, bool json);
[[nodiscard]] QCoro::Task<int> runRebanCommand(RouterOptions options, bool json);
// `action`: get, set (with `rate`) or remove.
[[nodiscard]] QCoro::Task<int> runSpeedCommand(RouterOptions options, QString action, QString target, QString rate,
                                               bool json);
// What `wifi set` changes: the interface by id (empty: the first enabled one), the network name, the hidden
// flag (none: keep it) and whether a new key comes from standard input.
struct WifiChange {
    QString interfaceId;
    QString ssid;
    std::optional<bool> hidden;
    bool keyFromStdin = false;
};
[[nodiscard]] QCoro::Task<int> runWifiGetCommand(RouterOptions options, QString interfaceId, bool json);
[[nodiscard]] QCoro::Task<int> runWifiSetCommand(RouterOptions options, WifiChange change, bool json);
// Runs a load of the client list and prints each phase, then the online changes, for `seconds`.
[[nodiscard]] QCoro::Task<int> runWatchCommand(RouterOptions options, int seconds);
// Measures the live rates of `addresses` (none: every connected device): one reading, or with `watch` a sample
// every second for `seconds` (0: until interrupted).
[[nodiscard]] QCoro::Task<int> runTrafficCommand(RouterOptions options, QStringList addresses, bool watch,
                                                 int seconds, bool json);
[[nodiscard]] QCoro::Task<int> runLatencyCommand(RouterOptions options, int count);
[[nodiscard]] QCoro::Task<int> runNetworkCommand();
