// tornvale-cli api: log in and run one RouterOS command through the command channel.
#include "cli_commands.h"

QCoro::Task<int> runApiCommand(RouterOptions options, QStringList words)
{
    if (words.isEmpty()) {
        err() << "tornvale-cli api: give the command words, e.g. /system/identity/print\n";
        co_return CliUsage;
    }
    std::shared_ptr<RouterOSClientV2> channel;
    int code = CliOk;
    try {
        channel = co_await logInChannel(options);
        if (!channel) {
            co_return CliRefused;
        }
        const Reply rows = co_await channel->talk(words, options.timeout);
        for (const ReplyRow &row : rows) {
            out() << rowJson(row) << '\n';
        }
    } catch (...) {
        reportFailure(std::current_exception());
        code = CliFailed;
    }
    if (channel) {
        channel->reset();
    }
    co_return code;
}
