#pragma once

#include "cli_support.h"

#include <QCoroTask>
#include <QStringList>

[[nodiscard]] QCoro::Task<int> runApiCommand(RouterOptions options, QStringList words);
[[nodiscard]] QCoro::Task<int> runInfoCommand(RouterOptions options);
[[nodiscard]] QCoro::Task<int> runClientsCommand(RouterOptions options, bool json);
[[nodiscard]] QCoro::Task<int> runAllClientsCommand(RouterOptions options, bool json);
[[nodiscard]] QCoro::Task<int> runDeviceIpCommand(RouterOptions options);
[[nodiscard]] QCoro::Task<int> runLatencyCommand(RouterOptions options, int count);
[[nodiscard]] QCoro::Task<int> runNetworkCommand();
