// The client lists against a simulated router with 5,000 devices in another process. The CPU time is the
// client's own (decoding, rows, merging, records); the wall time includes the router's.
#include "bench_support.h"
#include "models/client_info.h"
#include "services/mikrotik_service.h"

#include <benchmark/benchmark.h>

namespace {
std::shared_ptr<MikroTikService> loggedInService(const SimulatorProcess &sim)
{
    auto service = MikroTikService::create();
    const MikroTikConnection connection{QStringLiteral("127.0.0.1"), sim.port(), SimulatorProcess::user,
                                        SimulatorProcess::password, false};
    if (!finish(service->connect(connection))) {
        throw std::runtime_error("log-in to the simulator failed");
    }
    // As during a client load: no liveness probe before each command.
    service->beginProgressiveLoad();
    return service;
}

QStringList largeNetwork()
{
    return {QStringLiteral("--scenario"), QStringLiteral("home-ap"), QStringLiteral("--devices"),
            QStringLiteral("5000")};
}

void BM_ConnectedClients5000(benchmark::State &state)
{
    SimulatorProcess sim(largeNetwork());
    auto service = loggedInService(sim);
    qsizetype clients = 0;
    for (auto _ : state) {
        clients = finish(service->getConnectedClients()).clients.size();
        benchmark::DoNotOptimize(clients);
    }
    state.counters["clients"] = static_cast<double>(clients);
    service->disconnect();
}
BENCHMARK(BM_ConnectedClients5000)->Unit(benchmark::kMillisecond);

// The first phase of a client load: the bound leases, each turned into a record.
void BM_BoundLeasesToRecords5000(benchmark::State &state)
{
    SimulatorProcess sim(largeNetwork());
    auto service = loggedInService(sim);
    qsizetype records = 0;
    for (auto _ : state) {
        const Reply leases = finish(service->getPhase1BoundDhcpLeases());
        QList<ClientInfo> clients;
        clients.reserve(leases.size());
        for (const ReplyRow &lease : leases) {
            QVariantMap map;
            for (const auto &[name, value] : lease) {
                map.insert(name, value);
            }
            clients.append(ClientInfo::fromMap(map));
        }
        records = clients.size();
        benchmark::DoNotOptimize(records);
    }
    state.counters["records"] = static_cast<double>(records);
    service->disconnect();
}
BENCHMARK(BM_BoundLeasesToRecords5000)->Unit(benchmark::kMillisecond);
} // namespace
