// tornvale-cli info: log in through the router-service manager and print the router information map.
#include "cli_commands.h"
#include "core/app_error.h"
#include "services/mikrotik_service_manager.h"
#include "utils/tasks.h"

namespace {
QCoro::Task<int> readInfo(MikroTikServiceManager &manager, MikroTikConnection connection)
{
    if (!co_await manager.connect(connection)) {
        err() << "Login refused or router unreachable: " << connection.address() << '\n';
        co_return CliRefused;
    }
    const auto info = co_await manager.getRouterInfo();
    if (!info) {
        err() << "The router information could not be read\n";
        co_return CliFailed;
    }
    out() << info->toJson() << '\n';
    co_return CliOk;
}
} // namespace

QCoro::Task<int> runInfoCommand(RouterOptions options)
{
    MikroTikServiceManager &manager = MikroTikServiceManager::instance();
    options.endpoint.password = readPassword();
    int code = CliOk;
    try {
        // The time-out bounds the whole of it: the log-in and the three commands of the reading.
        const QString what = QStringLiteral("router information not read within the time-out");
        code = co_await withTimeout(Clock::system(), readInfo(manager, options.endpoint), options.timeout, what);
    } catch (...) {
        reportFailure(std::current_exception());
        code = CliFailed;
    }
    manager.disconnect();
    co_return code;
}
