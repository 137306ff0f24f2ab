// tornvale-routersim: the RouterOS API simulator as a process, for demos, the command-line client and
// benchmarks. Prints "tornvale-routersim listening on ADDR:PORT (tcp|tls)" once it serves.

#include "core/app_error.h"
#include "router_simulator.h"
#include "sim_network.h"
#include "sim_scenario.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {
const char passwordVariable[] = "TORNVALE_SIM_PASSWORD";

void exitOnSignal(int)
{
    std::_Exit(0);
}

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "tornvale-routersim: %s\n", qPrintable(message));
    std::exit(2);
}

struct Settings {
    QHostAddress address;
    quint16 port = 2752;
    bool tls = false;
    QString certificate;
    QString key;
};

QCoro::Task<void> start(RouterSimulator &simulator, Settings settings)
{
    if (settings.tls && settings.certificate.isEmpty()) {
        // Kept out of a conditional expression: g++ 12 mishandles co_await inside one.
        SimTlsIdentity generated = co_await generateSimTlsIdentity();
        simulator.setTls(std::move(generated));
    } else if (settings.tls) {
        simulator.setTls(loadSimTlsIdentity(settings.certificate, settings.key));
    }
    simulator.listen(settings.address, settings.port);
    std::printf("tornvale-routersim listening on %s:%u (%s)\n", qPrintable(simulator.address().toString()),
                static_cast<unsigned>(simulator.port()), simulator.isTls() ? "tls" : "tcp");
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    // The plain Unix event dispatcher: a server that answers one command at a time is cheaper on it than on
    // GLib's, which wakes itself whenever a socket's write notifier is switched on or off.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) {
        qputenv("QT_NO_GLIB", "1");
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tornvale-routersim"));

    QString scenarios;
    for (const QString &name : builtinSimScenarios()) {
        scenarios += QStringLiteral("  %1: %2\n").arg(name, builtinSimScenarioDescription(name));
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A RouterOS API simulator: serves one simulated MikroTik router over plain TCP or TLS.\n"
                       "Built-in scenarios (--scenario NAME):\n%1\nFault syntax (--fault):\n%2\n\n"
                       "--user adds a full account whose password is read from the environment variable %3.\n"
                       "Once serving it prints \"tornvale-routersim listening on ADDR:PORT (tcp|tls)\"; SIGTERM or "
                       "SIGINT end it.")
            .arg(scenarios, SimFault::syntaxHelp(), QLatin1String(passwordVariable)));
    parser.addHelpOption();
    const QCommandLineOption listenOption(QStringLiteral("listen"),
                                          QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                          QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port (default 2752; 0 picks a free one)."), QStringLiteral("N"),
                                        QStringLiteral("2752"));
    const QCommandLineOption scenarioOption(
        QStringLiteral("scenario"), QStringLiteral("Scenario file, or the name of a built-in one (default home-ap)."),
        QStringLiteral("FILE"), QStringLiteral("home-ap"));
    const QCommandLineOption devicesOption(
        QStringLiteral("devices"),
        QStringLiteral("Add N generated devices after the scenario's rows: leases, ARP, wireless registrations, "
                       "neighbours, hotspot and PPP sessions."),
        QStringLiteral("N"));
    const QCommandLineOption seedOption(
        QStringLiteral("seed"), QStringLiteral("Seed of --devices (default 1); the same seed gives the same network."),
        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption tlsOption(QStringLiteral("tls"),
                                       QStringLiteral("Serve TLS (a fresh self-signed certificate unless "
                                                      "--cert/--key are given; needs the openssl program)."));
    const QCommandLineOption certOption(QStringLiteral("cert"), QStringLiteral("PEM certificate for TLS."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption keyOption(QStringLiteral("key"), QStringLiteral("PEM private key for TLS."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption emptyOption(QStringLiteral("empty-replies"),
                                         QStringLiteral("Send !empty before !done when a print finds nothing "
                                                        "(RouterOS 7.18+)."));
    const QCommandLineOption noWirelessOption(
        QStringLiteral("no-wireless"),
        QStringLiteral("A router without the wireless package: every /interface/wireless command is refused "
                       "(\"no such command or directory (wireless)\"); --devices then adds no registrations."));
    const QCommandLineOption legacyOption(QStringLiteral("legacy-login"),
                                          QStringLiteral("Answer /login with a challenge (=ret=), as before "
                                                         "RouterOS 6.43."));
    const QCommandLineOption faultOption(QStringLiteral("fault"),
                                         QStringLiteral("Inject a fault (syntax above); repeat for several."),
                                         QStringLiteral("FAULT"));
    const QCommandLineOption userOption(
        QStringLiteral("user"),
        QStringLiteral("Add an account NAME (password from %1).").arg(QLatin1String(passwordVariable)),
        QStringLiteral("NAME"));
    parser.addOptions({listenOption, portOption, scenarioOption, devicesOption, seedOption, tlsOption, certOption,
                       keyOption, emptyOption, noWirelessOption, legacyOption, faultOption, userOption});
    parser.process(app);

    Settings settings;
    if (!settings.address.setAddress(parser.value(listenOption))) {
        fail(QStringLiteral("--listen: not an address: ") + parser.value(listenOption));
    }
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        fail(QStringLiteral("--port: not a port: ") + parser.value(portOption));
    }
    settings.port = static_cast<quint16>(port);
    settings.tls = parser.isSet(tlsOption) || parser.isSet(certOption);
    settings.certificate = parser.value(certOption);
    settings.key = parser.value(keyOption);
    if (settings.certificate.isEmpty() != settings.key.isEmpty()) {
        fail(QStringLiteral("--cert and --key go together"));
    }

    RouterSimulator simulator;
    // A demo or benchmark serves for hours: keeping every sentence would only grow.
    simulator.setRecording(false);
    SimRouter &router = simulator.router();
    try {
        if (parser.isSet(noWirelessOption)) {
            // Before the scenario's network is generated, so that it holds no registrations either.
            router.options().wireless = false;
        }
        loadSimScenarioFile(router, parser.value(scenarioOption));
        if (parser.isSet(devicesOption)) {
            SimNetworkOptions network;
            network.devices = parser.value(devicesOption).toInt(&ok);
            if (!ok || network.devices < 0) {
                fail(QStringLiteral("--devices: not a count: ") + parser.value(devicesOption));
            }
            network.seed = parser.value(seedOption).toUInt(&ok);
            if (!ok) {
                fail(QStringLiteral("--seed: not a number: ") + parser.value(seedOption));
            }
            generateSimNetwork(router, network);
        }
        for (const QString &faultText : parser.values(faultOption)) {
            simulator.addFault(SimFault::parse(faultText));
        }
    } catch (const std::exception &error) {
        fail(errorText(error));
    }
    if (parser.isSet(emptyOption)) {
        router.options().emptyReplies = true;
    }
    if (parser.isSet(legacyOption)) {
        router.options().legacyLogin = true;
    }
    if (parser.isSet(userOption)) {
        if (!qEnvironmentVariableIsSet(passwordVariable)) {
            fail(QStringLiteral("--user needs the password in the environment variable ") +
                 QLatin1String(passwordVariable));
        }
        router.addAccount(SimAccount{
            parser.value(userOption),
            qEnvironmentVariable(passwordVariable),
            {QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("api"), QStringLiteral("test")}});
    }

    std::signal(SIGTERM, exitOnSignal);
    std::signal(SIGINT, exitOnSignal);

    // Started inside the event loop, so that a failure can end it with exit().
    QTimer::singleShot(0, &app, [&simulator, settings] {
        [](RouterSimulator &sim, Settings wanted) -> QCoro::Task<void> {
            try {
                co_await start(sim, std::move(wanted));
            } catch (const std::exception &error) {
                std::fprintf(stderr, "tornvale-routersim: %s\n", qPrintable(errorText(error)));
                QCoreApplication::exit(1);
            }
        }(simulator, settings);
    });
    return app.exec();
}
