// The banned list as the load keeps it: the fast read that fills the tab count early and the full read that
// follows it.
#include "providers/clients_provider.h"

#include "core/app_error.h"
#include "core/log.h"
#include "services/mikrotik_service_manager.h"
#include "utils/device_list_pagination.h"
#include "utils/tasks.h"

QCoro::Task<void> ClientsProvider::prefetchTabCounts()
{
    const auto alive = _alive;
    if (!_manager.isConnected()) {
        co_return;
    }
    const quint64 load = _loadGeneration;
    try {
        QCoro::Task<QList<BannedGroup>> reading = _manager.getBannedClientsFast();
        const QList<BannedGroup> current = _bannedClients;
        QList<BannedGroup> list = co_await withTimeoutOr(_clock, std::move(reading), fastBannedTimeout, current);
        if (!*alive || !_isCurrentLoad(load)) {
            co_return;
        }
        _applyBannedList(std::move(list));
        notifyListeners();
        startDetached(_enrichBannedClients());
    } catch (...) {
        logLine(QStringLiteral("[PROGRESSIVE_LOAD] fast banned list failed: ") + errorText(std::current_exception()));
    }
}

void ClientsProvider::_applyBannedList(QList<BannedGroup> list)
{
    _bannedClients = std::move(list);
    _bannedTotalCount = static_cast<int>(_bannedClients.size());
    _bannedListLoaded = true;
    _ensureBannedWindowInitialized();
}

void ClientsProvider::_ensureBannedWindowInitialized()
{
    if (_bannedClients.isEmpty()) {
        _bannedVisibleCount = 0;
    } else if (_bannedVisibleCount == 0) {
        _bannedVisibleCount = DeviceListPagination::clampLimit(pageSize, static_cast<int>(_bannedClients.size()));
    }
}

QCoro::Task<void> ClientsProvider::_enrichBannedClients()
{
    const auto alive = _alive;
    if (!_manager.isConnected() || _bannedEnrichInFlight) {
        co_return;
    }
    const quint64 load = _loadGeneration;
    _bannedEnrichInFlight = true;
    const QList<BannedGroup> before = _bannedClients;
    try {
        QCoro::Task<QList<BannedGroup>> reading = _manager.getBannedClients();
        QList<BannedGroup> full = co_await withTimeoutOr(_clock, std::move(reading), fullBannedTimeout, before);
        if (!*alive) {
            co_return;
        }
        // An empty answer after a non-empty list is more likely a failed read than every ban lifted at once.
        if (_isCurrentLoad(load) && !(full.isEmpty() && !before.isEmpty())) {
            _applyBannedList(std::move(full));
            notifyListeners();
        }
    } catch (...) {
        if (!*alive) {
            co_return;
        }
        logLine(QStringLiteral("[PROGRESSIVE_LOAD] banned list enrich failed: ") + errorText(std::current_exception()));
    }
    _bannedEnrichInFlight = false;
}
