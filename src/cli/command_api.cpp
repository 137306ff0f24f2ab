// tornvale-cli api: log in and run one RouterOS command through the command channel.
#include "cli_commands.h"
#include "cli_support.h"
#include "services/routeros_client_v2.h"
#include "utils/app_error.h"

QCoro::Task<int> runApiCommand(RouterOptions options, QStringList words)
{
    if (words.isEmpty()) {
        err() << "tornvale-cli api: give the command words, e.g. /system/identity/print\n";
        co_return CliUsage;
    }
    const QString password = readPassword();
    auto channel = RouterOSClientV2::create(options.host, options.username, password, options.useSsl, options.port);
    try {
        if (!co_await channel->login()) {
            err() << "Login refused or router unreachable: " << options.host << ':' << options.port << '\n';
            co_return CliRefused;
        }
        const Reply rows = co_await channel->talk(words, std::chrono::seconds(options.timeoutSeconds));
        for (const ReplyRow &row : rows) {
            out() << rowJson(row) << '\n';
        }
        out().flush();
        channel->_resetState();
        co_return CliOk;
    } catch (...) {
        err() << errorText(std::current_exception()) << '\n';
        channel->_resetState();
        co_return CliFailed;
    }
}
