#include "services/mikrotik_service.h"

MikroTikService::MikroTikService(Clock &clock, ChannelFactory factory)
    : _session(MikroTikSession::create(clock, std::move(factory)))
    , _routerInfo(std::make_shared<RouterInfoReader>(_session))
{
}

std::shared_ptr<MikroTikService> MikroTikService::create(Clock &clock, ChannelFactory factory)
{
    return std::shared_ptr<MikroTikService>(new MikroTikService(clock, std::move(factory)));
}
