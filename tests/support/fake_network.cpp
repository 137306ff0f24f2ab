#include "fake_network.h"

#include "core/app_error.h"
#include "manual_clock.h"

FakeProcessRunner::~FakeProcessRunner()
{
    releaseHungPrograms();
}

void FakeProcessRunner::releaseHungPrograms()
{
    for (auto &hung : _hung) {
        hung.reject(std::make_exception_ptr(AppError(QStringLiteral("killed at the end of the test"))));
    }
    _hung.clear();
    ManualClock::drain();
}

QCoro::Task<QString> FakeProcessRunner::execute(QString program, QStringList arguments)
{
    calls.append(describe(program, arguments));
    const Script script = _scripts.value(program);
    co_await NextTurn{};
    if (script.never) {
        Completion<QString> never;
        _hung.append(never);
        const QString output = co_await never;
        co_return output;
    }
    if (!script.output) {
        throw AppError(program + QStringLiteral(" exited with code 1"));
    }
    const QString output = *script.output;
    co_return output;
}

QList<InterfaceAddress> FakeNetworkInterfaces::addresses() const
{
    if (broken) {
        throw AppError(QStringLiteral("interface list unavailable"));
    }
    return list;
}

QCoro::Task<std::optional<QString>> FakeWifiGatewayQuery::wifiGatewayIp()
{
    co_await NextTurn{};
    if (broken) {
        throw AppError(QStringLiteral("no wireless service"));
    }
    const std::optional<QString> answer = gateway;
    co_return answer;
}

namespace {
NetworkInfoService::Platform hostPlatform(const std::shared_ptr<FakeProcessRunner> &runner,
                                          const std::shared_ptr<FakeNetworkInterfaces> &interfaces,
                                          const std::shared_ptr<FakeWifiGatewayQuery> &wifi)
{
    interfaces->list = {{QStringLiteral("lo"), QStringLiteral("127.0.0.1"), true, true},
                        {QStringLiteral("Wi-Fi"), FakeHostNetwork::pcAddress, true, false}};
    return {runner, interfaces, wifi, NetworkInfoService::RouteSource::windowsRouteTable, {}};
}
} // namespace

FakeHostNetwork::FakeHostNetwork(Clock &clock)
    : runner(std::make_shared<FakeProcessRunner>(clock))
    , service(hostPlatform(runner, interfaces, wifi), clock)
{
}

FakeHostNetwork::~FakeHostNetwork()
{
    runner->releaseHungPrograms();
}
