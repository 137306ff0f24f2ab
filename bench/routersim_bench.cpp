// The simulator's own cost, in process and without sockets: a print with a query word and a property list
// over the menus of a 5,000-device generated network, as the application's client discovery sends it.
#include "sim_network.h"
#include "sim_router.h"

#include <benchmark/benchmark.h>

namespace {
constexpr int devices = 5000;

struct Network {
    SimRouter router;
    SimSession session{QStringLiteral("bench"), {}};

    Network()
    {
        router.addAccount({QStringLiteral("bench"), QString(), {QStringLiteral("read"), QStringLiteral("api")}});
        generateSimNetwork(router, SimNetworkOptions{devices, 5});
    }
};

Network &network()
{
    // Built once for every benchmark of the run; generating it is not what is measured.
    static Network built;
    return built;
}

void runPrint(benchmark::State &state, const QStringList &words)
{
    Network &net = network();
    const SimCommand command = SimCommand::parse(words);
    qsizetype bytes = 0;
    int rows = 0;
    for (auto _ : state) {
        SimReply reply;
        net.router.execute(command, net.session, reply);
        bytes = reply.bytes().size();
        rows = reply.rows();
        benchmark::DoNotOptimize(reply.bytes().constData());
    }
    state.counters["rows"] = rows;
    state.counters["reply_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * rows);
}

void BM_SimLeasePrintBoundWithProplist(benchmark::State &state)
{
    runPrint(state, {QStringLiteral("/ip/dhcp-server/lease/print"), QStringLiteral("?status=bound"),
                     QStringLiteral("=.proplist=.id,address,mac-address,host-name,comment,dynamic,block-access,status,"
                                    "last-seen")});
}
BENCHMARK(BM_SimLeasePrintBoundWithProplist)->Unit(benchmark::kMicrosecond);

void BM_SimArpPrintWithProplist(benchmark::State &state)
{
    runPrint(state,
             {QStringLiteral("/ip/arp/print"), QStringLiteral("=.proplist=address,mac-address,interface,complete")});
}
BENCHMARK(BM_SimArpPrintWithProplist)->Unit(benchmark::kMicrosecond);

// One device looked up by its address, as the client details do: the whole table is still scanned.
void BM_SimLeasePrintOneAddress(benchmark::State &state)
{
    const QList<SimItem> &leases = network().router.table(QStringLiteral("/ip/dhcp-server/lease"))->items();
    const QString address = QString::fromUtf8(*leases.at(leases.size() / 2).find("address"));
    runPrint(state, {QStringLiteral("/ip/dhcp-server/lease/print"), QStringLiteral("?=address=") + address,
                     QStringLiteral("=.proplist=.id,address,mac-address,host-name,comment,dynamic,block-access,status,"
                                    "last-seen")});
}
BENCHMARK(BM_SimLeasePrintOneAddress)->Unit(benchmark::kMicrosecond);

void BM_SimRegistrationPrintWithProplist(benchmark::State &state)
{
    runPrint(state, {QStringLiteral("/interface/wireless/registration-table/print"),
                     QStringLiteral("=.proplist=.id,mac-address,interface,ssid,signal-strength,uptime,last-ip")});
}
BENCHMARK(BM_SimRegistrationPrintWithProplist)->Unit(benchmark::kMicrosecond);
} // namespace
