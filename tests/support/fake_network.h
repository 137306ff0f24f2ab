#pragma once

// Fakes of what the host network discovery asks the platform, and a discovery built on them.

#include "core/completion.h"
#include "network/network_info_service.h"
#include "network/wifi_gateway_query.h"
#include "platform/network_interfaces.h"
#include "platform/process_runner.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <optional>

// Plays scripted programs: each answers with its output on the next turn, fails (as does any program that
// was not scripted), or never answers.
class FakeProcessRunner : public ProcessRunner {
public:
    using ProcessRunner::ProcessRunner;
    ~FakeProcessRunner() override;

    void answer(const QString &program, const QString &output) { _scripts[program] = Script{output, false}; }
    void fail(const QString &program) { _scripts[program] = Script{std::nullopt, false}; }
    void hang(const QString &program) { _scripts[program] = Script{std::nullopt, true}; }

    // Ends the programs that never answered, so no coroutine is left suspended.
    void releaseHungPrograms();

    QStringList calls;

protected:
    QCoro::Task<QString> execute(QString program, QStringList arguments) override;

private:
    struct Script {
        std::optional<QString> output;
        bool never = false;
    };
    QHash<QString, Script> _scripts;
    QList<Completion<QString>> _hung;
};

class FakeNetworkInterfaces : public NetworkInterfaces {
public:
    QList<InterfaceAddress> addresses() const override;

    QList<InterfaceAddress> list;
    bool broken = false;
};

class FakeWifiGatewayQuery : public WifiGatewayQuery {
public:
    QCoro::Task<std::optional<QString>> wifiGatewayIp() override;

    std::optional<QString> gateway;
    bool broken = false;
};

// The host network discovery of a PC whose Wi-Fi reports `wifi->gateway` as its gateway (none at first) and
// whose only interface address is `pcAddress`. No program is scripted, so the routing table gives nothing:
// without a Wi-Fi gateway no gateway is found.
struct FakeHostNetwork {
    static inline const QString pcAddress = QStringLiteral("192.168.88.7");

    explicit FakeHostNetwork(Clock &clock);
    ~FakeHostNetwork();
    FakeHostNetwork(const FakeHostNetwork &) = delete;
    FakeHostNetwork &operator=(const FakeHostNetwork &) = delete;

    std::shared_ptr<FakeProcessRunner> runner;
    std::shared_ptr<FakeNetworkInterfaces> interfaces = std::make_shared<FakeNetworkInterfaces>();
    std::shared_ptr<FakeWifiGatewayQuery> wifi = std::make_shared<FakeWifiGatewayQuery>();
    NetworkInfoService service;
};
