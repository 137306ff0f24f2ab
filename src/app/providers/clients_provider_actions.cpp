// What the user changes on the router from the device lists: ban and unban (shown at once, put back when the
// router refuses), approve and reject under the new-connection lock, speed limits, names, the lock itself,
// and the router's information for the Wi-Fi screen.
#include "providers/clients_provider.h"

#include "core/app_error.h"
#include "core/log.h"
#include "services/mikrotik_service.h"
#include "services/mikrotik_service_manager.h"
#include "utils/current_device_policy.h"
#include "utils/tasks.h"

#include <QTimer>

#include <algorithm>

namespace {
const QString notEstablishedMessage = QStringLiteral("Connection is not established.");
const QString notConnectedPersian = QStringLiteral("اتصال برقرار نشده است.");
// The reason the older ban form writes on the router when the fingerprint ban does not go through.
const QString fallbackBanReason = QStringLiteral("Banned via Pellwin App");

constexpr Milliseconds unbanTimeout{45'000};
constexpr Milliseconds makeStaticTimeout{10'000};
constexpr Milliseconds speedTimeout{10'000};
constexpr Milliseconds renameTimeout{20'000};
constexpr Milliseconds lockTimeout{8'000};
constexpr Milliseconds routerInfoTimeout{8'000};

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QString upperMac(const std::optional<QString> &mac)
{
    return mac.value_or(QString()).trimmed().toUpper();
}
} // namespace

// ---- the frame around every router change ----

template<typename T>
QCoro::Task<T> ClientsProvider::_withBatchedNotifications(std::function<QCoro::Task<T>()> action)
{
    const auto alive = _alive;
    _batchingNotifications = true;
    _pendingNotificationCount = 0;
    std::optional<T> result;
    std::exception_ptr failure;
    try {
        QCoro::Task<T> running = action();
        result.emplace(co_await std::move(running));
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive) {
        _batchingNotifications = false;
        if (_pendingNotificationCount > 0) {
            _pendingNotificationCount = 0;
            _notifyNow();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    T value = std::move(*result);
    co_return value;
}

template<typename T>
QCoro::Task<T> ClientsProvider::_runUserApiOperation(std::function<QCoro::Task<T>()> action)
{
    const auto alive = _alive;
    _userOperationInProgress = true;
    // Only the sampling stops: the badges, the history and the viewport keep following the screen.
    _stopTrafficLoop();
    std::optional<T> result;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> closing = _disconnectTrafficMonitor();
        co_await std::move(closing);
        QCoro::Task<bool> checking = _manager.ensureSessionHealthy();
        // A broken session shows itself in the action's own answer.
        Q_UNUSED(co_await std::move(checking));
        if (*alive) {
            QCoro::Task<T> batched = _withBatchedNotifications<T>(std::move(action));
            result.emplace(co_await std::move(batched));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) {
        co_return T{};
    }
    _userOperationInProgress = false;
    _resumeTrafficAfterUserOp();
    if (failure) {
        std::rethrow_exception(failure);
    }
    T value = std::move(*result);
    co_return value;
}

void ClientsProvider::_resumeTrafficAfterUserOp()
{
    if (!_deviceListReady || _clients.isEmpty() || !_manager.isConnected()) {
        return;
    }
    if (_isTrafficStreamRunning()) {
        _scheduleTrafficPollForNewClients();
    } else {
        _startTrafficStream();
    }
}

// ---- keys ----

QString ClientsProvider::clientActionKey(const ClientInfo &client)
{
    if (const QString mac = client.macAddress.value_or(QString()).toUpper(); !mac.isEmpty()) {
        return mac;
    }
    if (client.ipAddress && !client.ipAddress->isEmpty()) {
        return *client.ipAddress;
    }
    if (client.id && !client.id->isEmpty()) {
        return *client.id;
    }
    // A record with no MAC, address or router id: keyed by what it says, which tells two such rows apart.
    return QStringLiteral("record:%1").arg(qHash(client.toMap().toJson()), 0, 16);
}

std::optional<QString> ClientsProvider::operationKeyForClient(const QString &ip, const QString &mac)
{
    if (const QString upper = mac.trimmed().toUpper(); !upper.isEmpty()) {
        return upper;
    }
    return nonEmpty(ip.trimmed());
}

bool ClientsProvider::isDeviceUnderOperation(const ClientInfo &client) const
{
    if (!_operationTargetKey) {
        return false;
    }
    const QString mac = upperMac(client.macAddress);
    return (!mac.isEmpty() && *_operationTargetKey == mac) ||
           *_operationTargetKey == client.ipAddress.value_or(QString()).trimmed();
}

bool ClientsProvider::isApprovalActionInProgress(const ClientInfo &client) const
{
    return _approvalActionKeys.contains(clientActionKey(client));
}

// ---- ban ----

QCoro::Task<bool> ClientsProvider::banClientFast(std::optional<QString> hostName, QString ip,
                                                 std::optional<QString> mac, std::optional<QString> ssid)
{
    if (ip.isEmpty()) {
        co_return false;
    }
    if (!_manager.isConnected() || !_manager.service()) {
        _errorMessage = notEstablishedMessage;
        _notifyNow();
        co_return false;
    }
    if (CurrentDevicePolicy::isCurrentTarget(_clients, _deviceIp, _deviceMac, ip, mac)) {
        _errorMessage = QStringLiteral("امکان مسدود کردن دستگاه فعلی وجود ندارد.");
        _notifyNow();
        co_return false;
    }
    const QString wantedMac = mac.value_or(QString()).toUpper();
    std::optional<RemovedClient> removed;
    for (int at = 0; at < _clients.size(); ++at) {
        const ClientInfo &client = _clients.at(at);
        const bool sameMac = !wantedMac.isEmpty() && client.macAddress.value_or(QString()).toUpper() == wantedMac;
        if (sameMac || client.ipAddress == ip) {
            removed = RemovedClient{client, at};
            _clients.removeAt(at);
            break;
        }
    }
    std::optional<BannedGroup> addedEntry = _addOptimisticBannedEntry(ip, mac, hostName);
    _filterBannedFromConnectedList();
    _errorMessage.reset();
    _notifyNow();
    startDetached(_applyBanOnRouter(std::move(hostName), std::move(ip), std::move(mac), std::move(ssid),
                                    std::move(removed), std::move(addedEntry)));
    co_return true;
}

QCoro::Task<bool> ClientsProvider::_applyBanOnRouter(std::optional<QString> hostName, QString ip,
                                                     std::optional<QString> mac, std::optional<QString> ssid,
                                                     std::optional<RemovedClient> removed,
                                                     std::optional<BannedGroup> addedEntry)
{
    const auto alive = _alive;
    const quint64 session = _sessionGeneration;
    const std::shared_ptr<MikroTikService> service = _manager.service();
    if (!_manager.isConnected() || !service) {
        co_return false;
    }
    const auto stillOurs = [this, alive, session] { return *alive && _isSameSession(session); };
    try {
        QCoro::Task<bool> work = _runUserApiOperation<bool>([=, this]() -> QCoro::Task<bool> {
            bool banned = false;
            for (int attempt = 1; attempt <= 2 && !banned; ++attempt) {
                if (attempt == 2) {
                    QCoro::Task<bool> checking = _manager.ensureSessionHealthy();
                    Q_UNUSED(co_await std::move(checking));
                }
                try {
                    QCoro::Task<bool> banning = service->banClientWithFingerprint(ip, hostName, mac, ssid);
                    banned = co_await std::move(banning);
                } catch (...) {
                    logLine(QStringLiteral("[BAN] attempt %1 failed: ").arg(attempt) +
                            errorText(std::current_exception()));
                    if (attempt == 2) {
                        throw;
                    }
                }
            }
            if (!banned) {
                QCoro::Task<bool> older = service->banClient(ip, fallbackBanReason, mac);
                banned = co_await std::move(older);
            }
            if (!stillOurs()) {
                co_return false;
            }
            if (!banned) {
                _errorMessage = QStringLiteral("Client ban failed.");
                _putBackBannedClient(removed, addedEntry, ip, mac);
                _notifyNow();
                co_return false;
            }
            _filterBannedFromConnectedList();
            _errorMessage.reset();
            _notifyNow();
            // The router's own entry replaces the one shown meanwhile.
            startDetached(loadBannedClients(true));
            co_return true;
        });
        const bool banned = co_await std::move(work);
        co_return banned;
    } catch (...) {
        if (!stillOurs()) {
            co_return false;
        }
        const QString failure = errorText(std::current_exception());
        logLine(QStringLiteral("[BAN] router ban failed: ") + failure);
        _errorMessage = QStringLiteral("Error banning client: ") + failure;
        _putBackBannedClient(removed, addedEntry, ip, mac);
        _notifyNow();
    }
    co_return false;
}

void ClientsProvider::_putBackBannedClient(const std::optional<RemovedClient> &removed,
                                           const std::optional<BannedGroup> &addedEntry, const QString &ip,
                                           const std::optional<QString> &mac)
{
    const QString wantedMac = upperMac(mac);
    if (removed && removed->index >= 0 && !_hasClientFor(ip, wantedMac)) {
        _clients.insert(std::min(removed->index, static_cast<int>(_clients.size())), removed->client);
    }
    // Only the entry this ban showed goes: an entry the router had, or a reading has brought since, stays.
    if (addedEntry && _bannedClients.removeAll(*addedEntry) > 0) {
        _bannedTotalCount = static_cast<int>(_bannedClients.size());
        _ensureBannedWindowInitialized();
    }
    _filterBannedFromConnectedList();
}

bool ClientsProvider::_hasClientFor(const QString &ip, const QString &mac) const
{
    const QString address = ip.trimmed();
    return std::any_of(_clients.cbegin(), _clients.cend(), [&](const ClientInfo &client) {
        return (!address.isEmpty() && client.ipAddress.value_or(QString()).trimmed() == address) ||
               (!mac.isEmpty() && upperMac(client.macAddress) == mac);
    });
}

bool ClientsProvider::_hasBannedEntryFor(const QString &ip, const QString &mac) const
{
    const QString address = ip.trimmed();
    return std::any_of(_bannedClients.cbegin(), _bannedClients.cend(), [&](const BannedGroup &group) {
        return (!address.isEmpty() && group.address.value_or(QString()).trimmed() == address) ||
               (!mac.isEmpty() && upperMac(group.macAddress) == mac);
    });
}

std::optional<BannedGroup> ClientsProvider::_addOptimisticBannedEntry(const QString &ip,
                                                                      const std::optional<QString> &mac,
                                                                      const std::optional<QString> &hostName)
{
    const QString wantedMac = mac.value_or(QString()).toUpper();
    for (const BannedGroup &group : std::as_const(_bannedClients)) {
        if (group.address.value_or(QString()) == ip ||
            (!wantedMac.isEmpty() && group.macAddress.value_or(QString()).toUpper() == wantedMac)) {
            return std::nullopt;
        }
    }
    BannedGroup entry = BannedGroup::optimisticEntry(ip, mac, hostName);
    _bannedClients.append(entry);
    _bannedListLoaded = true;
    _bannedTotalCount = static_cast<int>(_bannedClients.size());
    _ensureBannedWindowInitialized();
    return entry;
}

void ClientsProvider::_removeFromBannedList(const QString &ip, const QString &mac)
{
    const QString address = ip.trimmed();
    const QString wantedMac = mac.toUpper();
    const qsizetype removed = _bannedClients.removeIf([&](const BannedGroup &group) {
        return (!address.isEmpty() && group.address.value_or(QString()) == address) ||
               (!wantedMac.isEmpty() && group.macAddress.value_or(QString()).toUpper() == wantedMac);
    });
    if (removed > 0) {
        // The tab count follows the list it counts.
        _bannedTotalCount = static_cast<int>(_bannedClients.size());
        _ensureBannedWindowInitialized();
    }
}

// ---- unban ----

QCoro::Task<bool> ClientsProvider::unbanClient(QString ip, std::optional<QString> hostName,
                                               std::optional<QString> mac, std::optional<QString> ssid)
{
    const auto alive = _alive;
    const QString address = ip.trimmed();
    const QString wantedMac = upperMac(mac);
    if (address.isEmpty() && wantedMac.isEmpty()) {
        _errorMessage = QStringLiteral("IP یا MAC دستگاه برای رفع مسدودیت لازم است.");
        _notifyNow();
        co_return false;
    }
    if (!_manager.isConnected()) {
        _errorMessage = notConnectedPersian;
        _notifyNow();
        co_return false;
    }
    const quint64 session = _sessionGeneration;
    _operationTargetKey = operationKeyForClient(address, wantedMac);

    std::optional<BannedGroup> remembered;
    for (const BannedGroup &group : std::as_const(_bannedClients)) {
        if ((!address.isEmpty() && group.address.value_or(QString()) == address) ||
            (!wantedMac.isEmpty() && group.macAddress.value_or(QString()).toUpper() == wantedMac)) {
            remembered = group;
            break;
        }
    }
    _removeFromBannedList(address, wantedMac);
    if (!hostName && remembered) {
        hostName = remembered->hostName;
    }
    _addOptimisticConnectedEntry(address, wantedMac, hostName, ssid);
    _notifyNow();

    // The entry goes back to the end of the banned list (unless a reading brought the device back meanwhile) and
    // the restored row leaves the connected list.
    const auto rollBack = [this, remembered, address, wantedMac] {
        if (!remembered) {
            return;
        }
        if (!_hasBannedEntryFor(remembered->address.value_or(QString()), upperMac(remembered->macAddress))) {
            _bannedClients.append(*remembered);
            _bannedTotalCount = static_cast<int>(_bannedClients.size());
            _ensureBannedWindowInitialized();
        }
        _removeClientFromList(address.isEmpty() ? remembered->address.value_or(QString()) : address, wantedMac);
    };

    bool unbanned = false;
    try {
        QCoro::Task<bool> work = _runUserApiOperation<bool>([=, this]() -> QCoro::Task<bool> {
            const std::shared_ptr<MikroTikService> service = _manager.service();
            bool done = false;
            if (service) {
                QCoro::Task<bool> unbanning =
                    service->unbanClientWithFingerprint(nonEmpty(address), hostName, nonEmpty(wantedMac), ssid);
                done = co_await withTimeoutOr(_clock, std::move(unbanning), unbanTimeout, false);
            }
            if (!*alive || !_isSameSession(session)) {
                co_return false;
            }
            if (done) {
                QCoro::Task<void> reading = loadBannedClients(false);
                co_await std::move(reading);
                if (!*alive || !_isSameSession(session)) {
                    co_return false;
                }
                _filterBannedFromConnectedList();
                _errorMessage.reset();
                co_return true;
            }
            _errorMessage = QStringLiteral("رفع مسدودیت کامل نشد. DHCP یا Wireless هنوز مسدود است — دوباره تلاش کنید.");
            rollBack();
            _notifyNow();
            co_return false;
        });
        unbanned = co_await std::move(work);
    } catch (...) {
        if (*alive && _isSameSession(session)) {
            rollBack();
            _errorMessage = QStringLiteral("خطا در رفع مسدودیت کلاینت: ") + errorText(std::current_exception());
            _notifyNow();
        }
    }
    if (!*alive || !_isSameSession(session)) {
        co_return false;
    }
    _operationTargetKey.reset();
    _notifyNow();
    co_return unbanned;
}

void ClientsProvider::_addOptimisticConnectedEntry(const QString &ip, const QString &mac,
                                                   const std::optional<QString> &hostName,
                                                   const std::optional<QString> &ssid)
{
    for (const ClientInfo &client : std::as_const(_clients)) {
        if ((!ip.isEmpty() && client.ipAddress == ip) ||
            (!mac.isEmpty() && client.macAddress.value_or(QString()).toUpper() == mac)) {
            return;
        }
    }
    ClientInfo restored;
    restored.type = mac.isEmpty() ? QStringLiteral("dhcp") : QStringLiteral("wireless");
    restored.source = QStringLiteral("unban_restore");
    restored.ipAddress = nonEmpty(ip);
    restored.macAddress = nonEmpty(mac);
    restored.hostName = hostName;
    restored.ssid = ssid;
    restored.isStaticLease = true;
    restored.rawData = {{QStringLiteral("is_banned"), false},
                        {QStringLiteral("block-access"), QStringLiteral("no")},
                        {QStringLiteral("dynamic"), QStringLiteral("false")}};
    _clients.append(std::move(restored));
    _sortClientsForDisplay();
}

void ClientsProvider::_removeClientFromList(const QString &ip, const QString &mac)
{
    const QString wantedMac = mac.toUpper();
    _clients.removeIf([&](const ClientInfo &client) {
        return client.ipAddress == ip ||
               (!wantedMac.isEmpty() && client.macAddress.value_or(QString()).toUpper() == wantedMac);
    });
    _rebuildDisplayCache();
}

// ---- approve and reject ----

void ClientsProvider::_markClientStatic(const ClientInfo &client)
{
    const QString key = clientActionKey(client);
    for (ClientInfo &each : _clients) {
        if (clientActionKey(each) != key) {
            continue;
        }
        QVariantMap raw = each.rawData;
        raw.insert(QStringLiteral("dynamic"), QStringLiteral("false"));
        raw.insert(QStringLiteral("is_static_lease"), true);
        ClientInfo::Changes changes;
        changes.isStaticLease = true;
        each = each.copyWith(std::move(raw), changes);
    }
    _sortClientsForDisplay();
}

QCoro::Task<bool> ClientsProvider::approveDevice(ClientInfo client)
{
    const auto alive = _alive;
    if (!_manager.isConnected()) {
        _errorMessage = notEstablishedMessage;
        _notifyNow();
        co_return false;
    }
    const QString key = clientActionKey(client);
    if (_approvalActionKeys.contains(key)) {
        co_return false;
    }
    const quint64 session = _sessionGeneration;
    // Marked before the first wait, so that a second tap while the session is checked is refused too.
    _approvalActionKeys.insert(key);
    _notifyNow();
    bool approved = false;
    try {
        QCoro::Task<bool> work = _runUserApiOperation<bool>([=, this]() -> QCoro::Task<bool> {
            QCoro::Task<bool> making = _manager.makeClientStatic(client.ipAddress.value_or(QString()), client.macAddress);
            const bool made = co_await withTimeoutOr(_clock, std::move(making), makeStaticTimeout, false);
            if (!*alive || !_isSameSession(session)) {
                co_return false;
            }
            if (!made) {
                _errorMessage = QStringLiteral("Make Static failed.");
                co_return false;
            }
            _markClientStatic(client);
            _errorMessage.reset();
            // The router's view of the admitted device, once this step is over.
            QTimer::singleShot(0, this, [this] { startDetached(refresh()); });
            co_return true;
        });
        approved = co_await std::move(work);
    } catch (...) {
        if (*alive && _isSameSession(session)) {
            _errorMessage = QStringLiteral("Error approving device: ") + errorText(std::current_exception());
        }
    }
    if (!*alive || !_isSameSession(session)) {
        co_return false;
    }
    _approvalActionKeys.remove(key);
    _notifyNow();
    co_return approved;
}

QCoro::Task<bool> ClientsProvider::rejectDevice(ClientInfo client)
{
    const auto alive = _alive;
    if (client.ipAddress.value_or(QString()).isEmpty()) {
        _errorMessage = QStringLiteral("Device IP was not found.");
        _notifyNow();
        co_return false;
    }
    const QString key = clientActionKey(client);
    if (_approvalActionKeys.contains(key)) {
        co_return false;
    }
    const quint64 session = _sessionGeneration;
    _approvalActionKeys.insert(key);
    _notifyNow();
    bool rejected = false;
    try {
        // A static lease first, so that the router keeps knowing the device it is about to refuse.
        QCoro::Task<bool> work = _runUserApiOperation<bool>([=, this]() -> QCoro::Task<bool> {
            QCoro::Task<bool> making = _manager.makeClientStatic(*client.ipAddress, client.macAddress);
            const bool made = co_await withTimeoutOr(_clock, std::move(making), makeStaticTimeout, false);
            co_return made;
        });
        const bool made = co_await std::move(work);
        if (!*alive || !_isSameSession(session)) {
            co_return false;
        }
        if (!made) {
            _errorMessage = QStringLiteral("Make Static failed.");
        } else {
            _markClientStatic(client);
            QCoro::Task<bool> banning = banClientFast(client.hostName, *client.ipAddress, client.macAddress, client.ssid);
            rejected = co_await std::move(banning);
            if (!*alive || !_isSameSession(session)) {
                co_return false;
            }
            if (rejected) {
                _errorMessage.reset();
            } else {
                _errorMessage = QStringLiteral("Device ban failed.");
            }
        }
    } catch (...) {
        if (*alive && _isSameSession(session)) {
            _errorMessage = QStringLiteral("Error rejecting device: ") + errorText(std::current_exception());
        }
    }
    if (!*alive || !_isSameSession(session)) {
        co_return false;
    }
    _approvalActionKeys.remove(key);
    _notifyNow();
    co_return rejected;
}

// ---- speed limits ----

QCoro::Task<bool> ClientsProvider::setClientSpeed(QString ip, QString rate)
{
    return _changeClientSpeed(std::move(ip), std::move(rate));
}

QCoro::Task<bool> ClientsProvider::removeClientSpeed(QString ip)
{
    return _changeClientSpeed(std::move(ip), std::nullopt);
}

QCoro::Task<bool> ClientsProvider::_changeClientSpeed(QString ip, std::optional<QString> rate)
{
    const auto alive = _alive;
    if (!_manager.isConnected()) {
        _errorMessage = notConnectedPersian;
        _notifyNow();
        co_return false;
    }
    const bool removal = !rate;
    const quint64 session = _sessionGeneration;
    bool done = false;
    try {
        QCoro::Task<bool> work = _runUserApiOperation<bool>([=, this]() -> QCoro::Task<bool> {
            const std::shared_ptr<MikroTikService> service = _manager.service();
            if (!service) {
                co_return false;
            }
            QCoro::Task<bool> changing = removal ? service->removeClientSpeed(ip) : service->setClientSpeed(ip, *rate);
            const bool changed = co_await withTimeoutOr(_clock, std::move(changing), speedTimeout, false);
            co_return changed;
        });
        done = co_await std::move(work);
        // An answer for a log-in that ended meanwhile writes nothing.
        if (!*alive || !_isSameSession(session)) {
            co_return false;
        }
        if (done) {
            _errorMessage.reset();
        } else {
            _errorMessage = removal ? QStringLiteral("سرعت اختصاصی برای حذف پیدا نشد.") : speedNotSetMessage;
        }
    } catch (...) {
        if (!*alive || !_isSameSession(session)) {
            co_return false;
        }
        _errorMessage = (removal ? QStringLiteral("خطا در حذف سرعت: ") : QStringLiteral("خطا در تنظیم سرعت: ")) +
                        errorText(std::current_exception());
    }
    _notifyNow();
    co_return done;
}

// ---- rename ----

QCoro::Task<std::optional<QString>> ClientsProvider::updateClientLeaseDisplayName(ClientInfo client, QString name)
{
    const auto alive = _alive;
    if (!_manager.isConnected()) {
        _errorMessage = notEstablishedMessage;
        _notifyNow();
        co_return std::nullopt;
    }
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        _errorMessage = QStringLiteral("Device name is required.");
        _notifyNow();
        co_return std::nullopt;
    }
    const quint64 session = _sessionGeneration;
    std::optional<QString> stored;
    try {
        QCoro::Task<std::optional<QString>> work =
            _runUserApiOperation<std::optional<QString>>([=, this]() -> QCoro::Task<std::optional<QString>> {
                QCoro::Task<QString> saving =
                    _manager.setDhcpLeaseDisplayName(trimmed, client.ipAddress.value_or(QString()), client.macAddress);
                const QString what = QStringLiteral("saving the device name");
                QCoro::Task<QString> limited = withTimeout(_clock, std::move(saving), renameTimeout, what);
                const QString answer = co_await std::move(limited);
                co_return std::optional<QString>(answer);
            });
        stored = co_await std::move(work);
        if (!*alive || !_isSameSession(session) || !stored) {
            co_return std::nullopt;
        }
        const QString key = clientActionKey(client);
        for (ClientInfo &each : _clients) {
            if (clientActionKey(each) != key) {
                continue;
            }
            QVariantMap raw = each.rawData;
            for (const char *field : {"host_name", "host-name", "comment"}) {
                raw.insert(QString::fromLatin1(field), *stored);
            }
            ClientInfo::Changes changes;
            changes.hostName = stored;
            each = each.copyWith(std::move(raw), changes);
        }
        _sortClientsForDisplay();
        _errorMessage.reset();
    } catch (...) {
        if (!*alive || !_isSameSession(session)) {
            co_return std::nullopt;
        }
        stored.reset();
        _errorMessage = QStringLiteral("Error saving device name: ") + errorText(std::current_exception());
    }
    _notifyNow();
    co_return stored;
}

// ---- the new-connection lock ----

QCoro::Task<bool> ClientsProvider::toggleNewConnectionsLock()
{
    return _setNewConnectionsLock(!_isNewConnectionsLocked);
}

QCoro::Task<bool> ClientsProvider::lockNewConnections()
{
    return _setNewConnectionsLock(true);
}

QCoro::Task<bool> ClientsProvider::unlockNewConnections()
{
    return _setNewConnectionsLock(false);
}

QCoro::Task<bool> ClientsProvider::_setNewConnectionsLock(bool lock)
{
    const auto alive = _alive;
    if (!_manager.isConnected()) {
        _errorMessage = notEstablishedMessage;
        _notifyNow();
        co_return false;
    }
    const quint64 session = _sessionGeneration;
    // A lock state read before this change (by a load still running) is no longer the router's.
    ++_lockChanges;
    _lockBusy = true;
    _notifyNow();
    bool done = false;
    try {
        QCoro::Task<bool> work = _runUserApiOperation<bool>([=, this]() -> QCoro::Task<bool> {
            QCoro::Task<bool> changing = lock ? _manager.lockNewConnections() : _manager.unlockNewConnections();
            const bool changed = co_await withTimeoutOr(_clock, std::move(changing), lockTimeout, false);
            co_return changed;
        });
        done = co_await std::move(work);
        if (!*alive || !_isSameSession(session)) {
            co_return false;
        }
        if (done) {
            _isNewConnectionsLocked = lock;
            _errorMessage.reset();
        } else {
            _errorMessage = lock ? QStringLiteral("Lock New Connections failed.")
                                 : QStringLiteral("Unlock New Connections failed.");
        }
    } catch (...) {
        if (!*alive || !_isSameSession(session)) {
            co_return false;
        }
        _errorMessage = (lock ? QStringLiteral("Error locking new connections: ")
                              : QStringLiteral("Error unlocking new connections: ")) +
                        errorText(std::current_exception());
    }
    _lockBusy = false;
    _notifyNow();
    co_return done;
}

// ---- router information ----

QCoro::Task<void> ClientsProvider::loadRouterInfo()
{
    const auto alive = _alive;
    if (!_manager.isConnected()) {
        co_return;
    }
    const quint64 session = _sessionGeneration;
    try {
        QCoro::Task<std::optional<OrderedMap>> reading = _manager.getRouterInfo();
        const std::optional<OrderedMap> info =
            co_await withTimeoutOr(_clock, std::move(reading), routerInfoTimeout, std::optional<OrderedMap>());
        if (*alive && _isSameSession(session) && info) {
            _routerInfo = info;
            notifyListeners();
        }
    } catch (...) {
        // The Wi-Fi screen keeps what it showed.
    }
}
