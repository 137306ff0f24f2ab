#pragma once

// Test peers: the few private members that tests reach directly, because no public operation shows them
// yet (pure rules of the channel, the service's command routine before the operations that use it).

#include "services/mikrotik_service.h"
#include "services/mikrotik_service_manager.h"
#include "services/routeros_client_v2.h"

struct RouterOSClientV2TestPeer {
    static QString commandSummary(const QStringList &words) { return RouterOSClientV2::_commandSummary(words); }
    static bool isQueueCommand(const QStringList &words) { return RouterOSClientV2::_isQueueCommand(words); }
    static bool isSocketError(const std::exception_ptr &error) { return RouterOSClientV2::_isSocketError(error); }
};

struct MikroTikSessionTestPeer {
    static QCoro::Task<Reply> talk(MikroTikSession &session, QStringList words,
                                   Milliseconds timeout = MikroTikSession::defaultTimeout)
    {
        return session._talk(std::move(words), timeout);
    }
    static QCoro::Task<bool> tryReconnect(MikroTikSession &session) { return session._tryReconnect(); }
    static QCoro::Task<void> requireConnection(MikroTikSession &session) { return session._requireConnection(); }
    static QString commandSummary(const QStringList &words) { return MikroTikSession::_commandSummary(words); }
    static bool hasChannel(const MikroTikSession &session) { return session._channel != nullptr; }
};

struct MikroTikServiceTestPeer {
    static MikroTikSession &session(MikroTikService &service) { return *service._session; }
    static QCoro::Task<Reply> talk(MikroTikService &service, QStringList words)
    {
        return MikroTikSessionTestPeer::talk(*service._session, std::move(words));
    }
    static QCoro::Task<bool> supportsWirelessFeatures(MikroTikService &service)
    {
        return service._routerInfo->_supportsWirelessFeatures();
    }
};

struct MikroTikServiceManagerTestPeer {
    using FailWith = MikroTikServiceManager::FailWith;

    template<typename T, typename Operation>
    static QCoro::Task<T> forward(MikroTikServiceManager &manager, MikroTikServiceManager::GuardFallback<T> fallback,
                                  Operation operation)
    {
        return manager._forward<T>(std::move(fallback), std::move(operation));
    }
};
