// tornvale-cli: a command-line front end over Tornvale's services, for diagnostics, scripting and black-box
// tests.
#include "app_services.h"
#include "cli_commands.h"
#include "cli_support.h"
#include "core/log.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
const char *const usage = R"(Usage: tornvale-cli <command> [options] [arguments]

Commands:
  api <words...>   Log in and run one RouterOS API command; prints each reply row as one JSON line.
                   Example: tornvale-cli api --host 127.0.0.1 /system/identity/print
                            tornvale-cli api /ip/dhcp-server/lease/print ?status=bound =.proplist=address
  info             Log in through the router-service manager and print the router information map
                   (identity, board, model, version, resources, wireless flag) as one JSON object.
  latency          How responsive the router's API is: runs sequential /system/identity/print commands on
                   one connection and prints the minimum, median and 99th percentile round trip and the rate.
  network          Print this PC's IPv4 address, its default gateway and where the gateway came from,
                   as one JSON object (no router needed).

Router options (api, info, latency):
  --host <address>   router address (default 192.168.88.1)
  --user <name>      RouterOS user name (default admin)
  --port <port>      API port (default 2752)
  --tls              use TLS, verified against the system's trust store
  --timeout <s>      time-out in seconds (default 10): for each command (api, latency), or for the log-in
                     and the whole reading (info)

Latency options:
  --count <n>        how many round trips (default 1000)

The password is read from the environment variable TORNVALE_PASSWORD, or else from one line of standard
input; it is never taken from the command line.

Exit codes: 0 success, 1 the command failed, 2 the log-in was refused or the router was unreachable,
64 wrong usage. Diagnostic log lines go to standard error; results go to standard output.
)";

constexpr int defaultLatencyCount = 1000;

QCoro::Task<int> runRouterCommand(QString command, QStringList rest)
{
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    addRouterOptions(parser);
    if (command == QLatin1String("latency")) {
        parser.addOption({QStringLiteral("count"), QStringLiteral("How many round trips."), QStringLiteral("n"),
                          QString::number(defaultLatencyCount)});
    }
    if (!parser.parse(rest)) {
        err() << parser.errorText() << '\n';
        co_return CliUsage;
    }
    const std::optional<RouterOptions> options = routerOptions(parser);
    if (!options) {
        co_return CliUsage;
    }
    if (command == QLatin1String("api")) {
        co_return co_await runApiCommand(*options, parser.positionalArguments());
    }
    if (!parser.positionalArguments().isEmpty()) {
        err() << "tornvale-cli " << command << " takes no arguments\n";
        co_return CliUsage;
    }
    if (command == QLatin1String("info")) {
        co_return co_await runInfoCommand(*options);
    }
    bool countOk = false;
    const int count = parser.value(QStringLiteral("count")).toInt(&countOk);
    if (!countOk || count < 1 || count > 10'000'000) {
        err() << "--count takes a number from 1 to 10000000\n";
        co_return CliUsage;
    }
    co_return co_await runLatencyCommand(*options, count);
}

QCoro::Task<void> runAndQuit(QStringList arguments)
{
    int code = CliUsage;
    const QString command = arguments.value(1);
    QStringList rest = arguments;
    rest.removeAt(1);
    if (command == QLatin1String("api") || command == QLatin1String("info") || command == QLatin1String("latency")) {
        code = co_await runRouterCommand(command, rest);
    } else if (command == QLatin1String("network")) {
        QCommandLineParser parser;
        if (parser.parse(rest) && parser.positionalArguments().isEmpty()) {
            code = co_await runNetworkCommand();
        } else {
            err() << "tornvale-cli network takes no options or arguments\n";
        }
    } else if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
               command == QLatin1String("help")) {
        out() << usage;
        code = CliOk;
    } else {
        err() << usage;
    }
    out().flush();
    err().flush();
    QCoreApplication::exit(code);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tornvale-cli"));
    // Results own standard output; the application's diagnostic lines go to standard error.
    setLogSink([](const QString &line) { err() << line << '\n' << Qt::flush; });
    // The process-wide objects live as long as the event loop runs, and go before the application object.
    AppServices services;
    QTimer::singleShot(0, [arguments = QCoreApplication::arguments()] { runAndQuit(arguments); });
    return app.exec();
}
