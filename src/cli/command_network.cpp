// tornvale-cli network: this PC's address and default gateway, as the application finds them.
#include "cli_commands.h"
#include "network/network_info_service.h"

QCoro::Task<int> runNetworkCommand()
{
    const OrderedMap info = co_await NetworkInfoService::instance().getNetworkInfo();
    out() << info.toJson() << '\n';
    co_return CliOk;
}
