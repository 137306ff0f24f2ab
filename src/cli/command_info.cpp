// tornvale-cli info: log in through the router-service manager and print the router information map.
#include "cli_commands.h"
#include "services/mikrotik_service_manager.h"
#include "utils/app_error.h"

QCoro::Task<int> runInfoCommand(RouterOptions options)
{
    const int port = options.port;
    // The application always uses the API port; the CLI may be pointed at a simulator elsewhere.
    ChannelFactory factory = [port](const MikroTikConnection &connection) {
        return RouterOSClientV2::create(connection.host, connection.username, connection.password, connection.useSsl,
                                        port);
    };
    MikroTikServiceManager manager(SettingsService::instance(), Clock::system(), factory);
    MikroTikConnection connection;
    connection.host = options.host;
    connection.username = options.username;
    connection.password = readPassword();
    connection.useSsl = options.useSsl;
    int code = CliOk;
    try {
        if (!co_await manager.connect(connection)) {
            err() << "Login refused or router unreachable: " << options.host << ':' << port << '\n';
            code = CliRefused;
        } else if (const auto info = co_await manager.getRouterInfo()) {
            out() << info->toJson() << '\n';
        } else {
            err() << "The router information could not be read\n";
            code = CliFailed;
        }
    } catch (...) {
        err() << errorText(std::current_exception()) << '\n';
        code = CliFailed;
    }
    manager.disconnect();
    co_return code;
}
