// tornvale-cli latency: how responsive a router's API is, measured as sequential round trips of the
// smallest command on the command channel.
#include "cli_commands.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

QCoro::Task<int> runLatencyCommand(RouterOptions options, int count)
{
    std::shared_ptr<RouterOSClientV2> channel;
    int code = CliOk;
    try {
        channel = co_await logInChannel(options);
        if (!channel) {
            co_return CliRefused;
        }
        const QStringList probe{QStringLiteral("/system/identity/print")};
        std::vector<qint64> roundTrips; // nanoseconds
        roundTrips.reserve(static_cast<std::size_t>(count));
        QElapsedTimer total;
        total.start();
        for (int i = 0; i < count; ++i) {
            QElapsedTimer one;
            one.start();
            co_await channel->talk(probe, options.timeout);
            roundTrips.push_back(one.nsecsElapsed());
        }
        const double seconds = static_cast<double>(total.nsecsElapsed()) / 1e9;
        std::sort(roundTrips.begin(), roundTrips.end());
        const auto micros = [&](double quantile) {
            const auto index = static_cast<std::size_t>(quantile * static_cast<double>(roundTrips.size() - 1));
            return QString::number(static_cast<double>(roundTrips[index]) / 1000.0, 'f', 1);
        };
        out() << count << " round trips of /system/identity/print to " << options.endpoint.address() << ": min "
              << micros(0.0) << " us, median " << micros(0.5) << " us, p99 " << micros(0.99) << " us, "
              << QString::number(static_cast<double>(count) / seconds, 'f', 0) << " per second\n";
    } catch (...) {
        reportFailure(std::current_exception());
        code = CliFailed;
    }
    if (channel) {
        channel->reset();
    }
    co_return code;
}
