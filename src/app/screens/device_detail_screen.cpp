#include "screens/device_detail_screen.h"

#include "core/app_error.h"
#include "core/log.h"
#include "main/app_navigator.h"
#include "platform/app_lifecycle.h"
#include "platform/preferences_store.h"
#include "providers/clients_provider.h"
#include "services/mikrotik_service_manager.h"
#include "utils/app_texts.h"
#include "utils/client_display_name.h"
#include "utils/client_display_policy.h"
#include "utils/device_row_rules.h"
#include "utils/tasks.h"
#include "utils/traffic_instant_display.h"

namespace {

const QString rule = QString(59, QChar(0x2550));

// The read holds the service while it runs, so a log-out meanwhile cannot free it under the read.
QCoro::Task<std::optional<OrderedMap>> readClientSpeed(std::shared_ptr<MikroTikService> service, QString ip)
{
    QCoro::Task<std::optional<OrderedMap>> reading = service->getClientSpeed(ip);
    co_return co_await std::move(reading);
}

} // namespace

DeviceDetailScreen::Arguments DeviceDetailScreen::argumentsFromRoute(const QVariantMap &arguments)
{
    Arguments parsed;
    try {
        parsed.device = ClientInfo::fromMap(arguments.value(QStringLiteral("device")).toMap());
    } catch (const std::exception &error) {
        logLine(QStringLiteral("⚠️ [DEVICE_DETAIL] داده دستگاه نامعتبر است: ") +
                errorText(error));
    }
    parsed.isCurrentDevice = arguments.value(QStringLiteral("isCurrentDevice")).toBool();
    parsed.isBanned = arguments.value(QStringLiteral("isBanned")).toBool();
    return parsed;
}

DeviceDetailScreen::DeviceDetailScreen(AppNavigator &navigator, Services services, Arguments arguments)
    : ScreenController(navigator, screenView(QStringLiteral("screens/DeviceDetailView.qml")))
    , _services(std::move(services))
    , _clients(&_services.clients)
    , _device(std::move(arguments.device))
    , _isCurrentDevice(arguments.isCurrentDevice)
    , _isBanned(arguments.isBanned)
{
    connect(this, &ScreenController::shownChanged, this, &DeviceDetailScreen::_onShownChanged);
}

DeviceDetailScreen::~DeviceDetailScreen()
{
    _end();
}

// ---- life cycle ----

void DeviceDetailScreen::start()
{
    connect(&_services.lifecycle, &AppLifecycle::stateChanged, this, &DeviceDetailScreen::_onLifecycleChanged);
    connect(&_services.manager, &MikroTikServiceManager::fastTrackActiveChanged, this,
            &DeviceDetailScreen::fastTrackWarningChanged);
    _resetNameFromDevice();
    const QString name = _device.hostName.value_or(_device.name.value_or(QStringLiteral("نامشخص")));
    logLine(rule);
    logLine(QStringLiteral("📱 [DEVICE_DETAIL] صفحه جزئیات دستگاه باز شد"));
    logLine(QStringLiteral("📱 [DEVICE_DETAIL] IP: ") + ipAddress());
    logLine(QStringLiteral("📱 [DEVICE_DETAIL] MAC: ") + macAddress());
    logLine(QStringLiteral("📱 [DEVICE_DETAIL] نام: ") + name);
    logLine(QStringLiteral("📱 [DEVICE_DETAIL] مسدود شده: ") +
            (_isBanned ? QStringLiteral("true") : QStringLiteral("false")));
    logLine(rule);
    // The view is made right after the screen; the rest waits for its first frame.
    startDetached([](QPointer<DeviceDetailScreen> screen) -> QCoro::Task<void> {
        co_await NextTurn{};
        if (screen) {
            screen->_firstFrame();
        }
    }(QPointer<DeviceDetailScreen>(this)));
}

void DeviceDetailScreen::_firstFrame()
{
    if (!_active()) {
        _readyDone.resolve();
        return;
    }
    _keptClients = _clients;
    if (_keptClients && !_isBanned && _hasIp()) {
        _keptClients->pinTrafficMonitoring(_ip());
        connect(_keptClients, &ClientsProvider::changed, this, &DeviceDetailScreen::_refreshTrafficHistory);
        _trafficTimer = _services.clock.periodic(trafficRefreshInterval, [this] { _refreshTrafficHistory(); });
    }
    startDetached(loadAllData());
    _ready = true;
    _readyDone.resolve();
}

void DeviceDetailScreen::_onLifecycleChanged(AppLifecycleState state)
{
    if (state == AppLifecycleState::Resumed && isShown() && _ready) {
        startDetached(loadAllData());
    }
}

void DeviceDetailScreen::_onShownChanged()
{
    if (!isShown()) {
        _end();
    }
}

void DeviceDetailScreen::_end()
{
    if (_ended) {
        return;
    }
    _ended = true;
    _cancelled = true;
    if (_keptClients) {
        _keptClients->unpinTrafficMonitoring(_ip());
        disconnect(_keptClients, nullptr, this, nullptr);
    }
    _trafficTimer.reset();
    _nameText.clear();
    disconnect(&_services.lifecycle, nullptr, this, nullptr);
    Q_EMIT flagsChanged();
    // Any question still open is answered no, so its flow ends.
    _closeSheet(std::nullopt);
    if (_banAnswer) {
        answerBan(false);
    }
    if (_unbanAnswer) {
        answerUnban(false);
    }
}

void DeviceDetailScreen::updateDevice(const ClientInfo &device, bool isBanned)
{
    const bool sameDevice =
        device.ipAddress == _device.ipAddress && device.macAddress == _device.macAddress && isBanned == _isBanned;
    const bool hostNameChanged = device.hostName != _device.hostName;
    _device = device;
    _isBanned = isBanned;
    Q_EMIT deviceChanged();
    if (sameDevice) {
        if (hostNameChanged && !_nameSaving) {
            _resetNameFromDevice();
        }
        if (_hasIp() && !_isBanned && !_nameSaving) {
            startDetached(loadSpeedLimit());
        }
        return;
    }
    _setSpeedLimit(std::nullopt);
    _resetNameFromDevice();
    startDetached(loadAllData());
}

// ---- loading the limit ----

QCoro::Task<void> DeviceDetailScreen::loadAllData()
{
    if (_cancelled || !_hasIp() || _isBanned) {
        co_return;
    }
    QPointer<DeviceDetailScreen> self(this);
    startDetached(_loadSpeedLimitFromCache());
    co_await _services.clock.sleep(_isCurrentDevice ? currentDeviceLoadDelay : otherDeviceLoadDelay);
    if (!self || !_active()) {
        co_return;
    }
    co_await loadSpeedLimit();
}

QCoro::Task<void> DeviceDetailScreen::_loadSpeedLimitFromCache()
{
    QPointer<DeviceDetailScreen> self(this);
    const std::shared_ptr<PreferencesStore> preferences = _services.preferences;
    const QString key = speedLimitKeyPrefix + _ip();
    try {
        const std::optional<QString> cached = co_await preferences->getString(key);
        const QString value = cached.value_or(QString());
        if (value.isEmpty()) {
            co_return;
        }
        if (SpeedLimitText::isValidCachedLimit(value)) {
            logLine(QStringLiteral("✅ [LOAD_SPEED_CACHE] سرعت از cache بارگذاری شد: ") + value);
            if (self && !self->_cancelled) {
                self->_setSpeedLimit(value);
            }
        } else {
            logLine(QStringLiteral("⚠️ [LOAD_SPEED_CACHE] مقدار cache نامعتبر است (نادیده گرفته "
                                   "شد): ") +
                    value);
            co_await preferences->remove(key);
        }
    } catch (const std::exception &error) {
        logLine(QStringLiteral("⚠️ [LOAD_SPEED_CACHE] خطا در بارگذاری از cache: ") +
                errorText(error));
    }
}

QCoro::Task<void> DeviceDetailScreen::loadSpeedLimit()
{
    if (_cancelled || !_hasIp() || _isBanned || _nameSaving || _speedLoading) {
        co_return;
    }
    QPointer<DeviceDetailScreen> self(this);
    _setSpeedLoading(true);
    const std::shared_ptr<MikroTikService> service = _services.manager.service();
    if (!service || !_services.manager.isConnected()) {
        _setSpeedLoading(false);
        co_return;
    }
    const QString ip = _ip();
    logLine(QStringLiteral("🔧 [LOAD_SPEED] در حال بارگذاری سرعت برای IP: ") + ip);
    const auto logKeptLimit = [self] {
        const QString current = self && self->_speedLimit ? *self->_speedLimit : QStringLiteral("ندارد");
        logLine(
            QStringLiteral("⚠️ [LOAD_SPEED] Timeout در بارگذاری سرعت - استفاده از cache: ") +
            current);
    };
    try {
        // The read races the clock; when the clock wins the read runs on unheeded.
        Completion<std::optional<OrderedMap>> answer;
        settleWith(readClientSpeed(service, ip), answer);
        auto timedOut = std::make_shared<bool>(false);
        Timer expiry = _services.clock.singleShot(_services.limits.speedRead, [answer, timedOut]() mutable {
            if (answer.resolve(std::nullopt)) {
                *timedOut = true;
            }
        });
        const std::optional<OrderedMap> result = co_await answer;
        expiry.reset();
        if (*timedOut) {
            logLine(QStringLiteral("⚠️ [LOAD_SPEED] Timeout در بارگذاری سرعت برای IP: ") + ip);
        }
        if (!self || !self->_active()) {
            co_return;
        }
        const QString maxLimit = result ? result->value(QStringLiteral("max_limit")).toString() : QString();
        if (!maxLimit.isEmpty()) {
            logLine(QStringLiteral("✅ [LOAD_SPEED] سرعت از RouterOS دریافت شد: ") + maxLimit);
            _setSpeedLimit(maxLimit);
            co_await _saveSpeedLimitToCache(maxLimit);
        } else if (*timedOut) {
            logKeptLimit();
        } else {
            co_await _clearSpeedLimitCache();
            if (self && self->_active()) {
                self->_setSpeedLimit(std::nullopt);
            }
        }
    } catch (const std::exception &error) {
        const QString text = errorText(error);
        const QString lower = text.toLower();
        if (lower.contains(QLatin1String("timeout")) || lower.contains(QStringLiteral("خطا در دریافت سرعت"))) {
            logKeptLimit();
        } else {
            logLine(QStringLiteral("⚠️ [LOAD_SPEED] خطا در بارگذاری سرعت: ") + text);
        }
    }
    if (self && self->_active()) {
        self->_setSpeedLoading(false);
    }
}

QCoro::Task<void> DeviceDetailScreen::_saveSpeedLimitToCache(QString value)
{
    const std::shared_ptr<PreferencesStore> preferences = _services.preferences;
    const QString ip = _ip();
    try {
        co_await preferences->setString(speedLimitKeyPrefix + ip, value);
        co_await preferences->remove(speedPolicyLabelKeyPrefix + ip);
        co_await preferences->remove(speedPolicyKindKeyPrefix + ip);
        co_await preferences->remove(speedSourceKeyPrefix + ip);
        logLine(QStringLiteral("✅ [SAVE_SPEED_CACHE] سرعت در cache ذخیره شد: ") + value);
    } catch (const std::exception &error) {
        logLine(QStringLiteral("⚠️ [SAVE_SPEED_CACHE] خطا در ذخیره cache: ") + errorText(error));
    }
}

QCoro::Task<void> DeviceDetailScreen::_clearSpeedLimitCache()
{
    const std::shared_ptr<PreferencesStore> preferences = _services.preferences;
    const QString ip = _ip();
    for (const QString &prefix :
         {speedLimitKeyPrefix, speedPolicyLabelKeyPrefix, speedPolicyKindKeyPrefix, speedSourceKeyPrefix}) {
        try {
            co_await preferences->remove(prefix + ip);
        } catch (const std::exception &) {
            // A key that cannot be removed is read as invalid or replaced on the next visit.
        }
    }
}

QCoro::Task<void> DeviceDetailScreen::_reloadSpeedLimitAfter(Milliseconds delay)
{
    QPointer<DeviceDetailScreen> self(this);
    co_await _services.clock.sleep(delay);
    if (self && self->_active()) {
        co_await self->loadSpeedLimit();
    }
}

// ---- setting and removing the limit ----

void DeviceDetailScreen::openSpeedSheet()
{
    startDetached(setSpeedLimit());
}

QCoro::Task<void> DeviceDetailScreen::setSpeedLimit()
{
    if (_isPendingApprovalNow() || _cancelled || _isBanned || !_hasIp() || _sheetAnswer) {
        co_return;
    }
    QPointer<DeviceDetailScreen> self(this);
    _sheetValues = SpeedLimitText::sheetValues(speedLimit());
    _sheetUploadError.clear();
    _sheetDownloadError.clear();
    const Completion<std::optional<SheetResult>> answer;
    _sheetAnswer = answer;
    Q_EMIT sheetErrorsChanged();
    Q_EMIT speedSheetOpenChanged();
    const std::optional<SheetResult> result = co_await answer;
    if (!self || !result || !_active()) {
        co_return;
    }
    _setBusy(true);
    if (result->action == QLatin1String("delete")) {
        co_await _removeSpeedLimit();
    } else if (result->action == QLatin1String("save")) {
        co_await _applySpeedLimit(result->maxLimit);
    } else if (self && isShown()) {
        _setBusy(false);
    }
}

bool DeviceDetailScreen::submitSpeedSheet(const QString &uploadNumber, const QString &uploadUnit,
                                          const QString &downloadNumber, const QString &downloadUnit)
{
    if (!_sheetAnswer) {
        return false;
    }
    _sheetUploadError = SpeedLimitText::numberError(uploadNumber);
    _sheetDownloadError = SpeedLimitText::numberError(downloadNumber);
    Q_EMIT sheetErrorsChanged();
    if (!_sheetUploadError.isEmpty() || !_sheetDownloadError.isEmpty()) {
        return false;
    }
    const auto unit = [](const QString &text) {
        return text.toUpper() == QLatin1String("K") ? QStringLiteral("K") : QStringLiteral("M");
    };
    const SpeedLimitText::SheetValues values{{uploadNumber, unit(uploadUnit)}, {downloadNumber, unit(downloadUnit)}};
    _closeSheet(SheetResult{QStringLiteral("save"), SpeedLimitText::composeMaxLimit(values)});
    return true;
}

void DeviceDetailScreen::deleteFromSpeedSheet()
{
    _closeSheet(SheetResult{QStringLiteral("delete"), {}});
}

void DeviceDetailScreen::cancelSpeedSheet()
{
    _closeSheet(std::nullopt);
}

void DeviceDetailScreen::_answer(std::optional<Completion<bool>> &question, bool confirmed,
                                 void (DeviceDetailScreen::*changed)())
{
    if (!question) {
        return;
    }
    Completion<bool> answer = *question;
    question.reset();
    Q_EMIT(this->*changed)();
    answer.resolve(confirmed);
}

void DeviceDetailScreen::_closeSheet(std::optional<SheetResult> result)
{
    if (!_sheetAnswer) {
        return;
    }
    Completion<std::optional<SheetResult>> answer = *_sheetAnswer;
    _sheetAnswer.reset();
    Q_EMIT speedSheetOpenChanged();
    answer.resolve(std::move(result));
}

QCoro::Task<void> DeviceDetailScreen::_applySpeedLimit(QString maxLimit)
{
    QPointer<DeviceDetailScreen> self(this);
    ClientsProvider *clients = _clients;
    if (!clients) {
        _setBusy(false);
        co_return;
    }
    const QString ip = _ip();
    try {
        const QString timeoutText = _text("speedSetTimeout", QStringLiteral("Speed limit setting timeout"));
        const bool done = co_await _withinLimit(clients->setClientSpeed(ip, maxLimit), _services.limits.speedSet,
                                                QStringLiteral("setting the speed limit"), timeoutText, messageMs);
        if (!self || !isShown()) {
            co_return;
        }
        if (done) {
            const AppTexts *texts = navigator().texts();
            _showInfo(texts ? texts->localizations().speedSetSuccessfullyWithSpeed(maxLimit)
                            : QStringLiteral("Speed limit set successfully: ") + maxLimit);
            _setSpeedLimit(maxLimit);
            co_await _saveSpeedLimitToCache(maxLimit);
            if (self && self->_active()) {
                startDetached(self->_reloadSpeedLimitAfter(reloadAfterSet));
            }
        } else {
            const std::optional<QString> message = _clients ? _clients->errorMessage() : std::nullopt;
            _showError(_errorLine(_localizeServiceError(
                message.value_or(_text("errorSettingSpeed", QStringLiteral("Error setting speed limit"))))));
        }
    } catch (const std::exception &error) {
        if (self && self->isShown()) {
            self->_showError(self->_errorLine(self->_localizeServiceError(_bareErrorText(errorText(error)))));
        }
    }
    if (self && self->isShown()) {
        self->_setBusy(false);
    }
}

QCoro::Task<bool> DeviceDetailScreen::_withinLimit(QCoro::Task<bool> action, Milliseconds limit, QString what,
                                                  QString timeoutText, int timeoutMs)
{
    QPointer<DeviceDetailScreen> self(this);
    try {
        QCoro::Task<bool> limited = withTimeout(_services.clock, std::move(action), limit, what);
        co_return co_await std::move(limited);
    } catch (const TimeoutError &) {
        if (self && self->isShown()) {
            self->_showTimeout(timeoutText, timeoutMs);
        }
        co_return false;
    }
}

void DeviceDetailScreen::requestRemoveSpeedLimit()
{
    startDetached(removeSpeedLimit());
}

QCoro::Task<void> DeviceDetailScreen::removeSpeedLimit()
{
    if (_isPendingApprovalNow() || _cancelled || _isBanned || !_hasIp() || _busy) {
        co_return;
    }
    _setBusy(true);
    co_await _removeSpeedLimit();
}

QCoro::Task<void> DeviceDetailScreen::_removeSpeedLimit()
{
    QPointer<DeviceDetailScreen> self(this);
    ClientsProvider *clients = _clients;
    if (!clients) {
        _setBusy(false);
        co_return;
    }
    const QString ip = _ip();
    try {
        const bool done = co_await _withinLimit(clients->removeClientSpeed(ip), _services.limits.speedRemove,
                                                QStringLiteral("removing the speed limit"), removeTimeoutMessage,
                                                removeMessageMs);
        if (!self || !isShown()) {
            co_return;
        }
        if (done) {
            _setSpeedLimit(std::nullopt);
            co_await _clearSpeedLimitCache();
            if (!self || !self->isShown()) {
                co_return;
            }
            _showInfo(removedMessage, removeMessageMs);
            if (_active()) {
                startDetached(_reloadSpeedLimitAfter(reloadAfterRemove));
            }
        } else {
            const std::optional<QString> message = _clients ? _clients->errorMessage() : std::nullopt;
            _showError(message.value_or(removeNotFoundMessage));
        }
    } catch (const std::exception &error) {
        if (self && self->isShown()) {
            self->_showError(removeErrorPrefix + _bareErrorText(errorText(error)));
        }
    }
    if (self && self->isShown()) {
        self->_setBusy(false);
    }
}

// ---- banning and unbanning ----

void DeviceDetailScreen::requestBan()
{
    startDetached(banDevice());
}

QCoro::Task<void> DeviceDetailScreen::banDevice()
{
    if (_cancelled || !_hasIp() || _isBanned || _isPendingApprovalNow() || _banAnswer) {
        co_return;
    }
    try {
        co_await _banDeviceFlow();
    } catch (const std::exception &error) {
        logLine(QStringLiteral("⚠️ [BAN_DEVICE] خطا در _banDevice: ") + errorText(error));
    }
}

QCoro::Task<void> DeviceDetailScreen::_banDeviceFlow()
{
    QPointer<DeviceDetailScreen> self(this);
    if (_isCurrentDevice) {
        _showError(_text("cannotBanCurrentDevice", QStringLiteral("You cannot ban the current device you are using.")));
        co_return;
    }
    const Completion<bool> answer;
    _banAnswer = answer;
    Q_EMIT banDialogOpenChanged();
    const bool confirmed = co_await answer;
    if (!self || !confirmed || !_active()) {
        co_return;
    }
    ClientsProvider *clients = _clients;
    if (!clients) {
        co_return;
    }
    try {
        QCoro::Task<bool> banning = clients->banClientFast(_nameForRouter(), _ip(), _device.macAddress, _device.ssid);
        const bool banned = co_await std::move(banning);
        if (!self || !self->_active()) {
            co_return;
        }
        if (banned) {
            navigator().pop(QVariantMap{{QStringLiteral("action"), QStringLiteral("banned")}});
            co_return;
        }
        const std::optional<QString> message = _clients ? _clients->errorMessage() : std::nullopt;
        _showError(_errorLine(message.value_or(banErrorFallback)));
    } catch (const std::exception &error) {
        logLine(QStringLiteral("⚠️ [BAN_DEVICE] خطا در _banDeviceInternal: ") + errorText(error));
        if (self && self->_active()) {
            self->_showError(self->_errorLine(errorText(error)));
        }
    }
}

void DeviceDetailScreen::answerBan(bool confirmed)
{
    _answer(_banAnswer, confirmed, &DeviceDetailScreen::banDialogOpenChanged);
}

void DeviceDetailScreen::requestUnban()
{
    startDetached(unbanDevice());
}

QCoro::Task<void> DeviceDetailScreen::unbanDevice()
{
    if (_cancelled || _unbanAnswer) {
        co_return;
    }
    const QString ip = _ip();
    const QString mac = macAddress().trimmed();
    _unbanTarget = !ip.isEmpty() ? ip : mac;
    if (_unbanTarget.isEmpty()) {
        co_return;
    }
    QPointer<DeviceDetailScreen> self(this);
    const Completion<bool> answer;
    _unbanAnswer = answer;
    Q_EMIT unbanDialogOpenChanged();
    const bool confirmed = co_await answer;
    if (!self || !confirmed || !_active()) {
        co_return;
    }
    ClientsProvider *clients = _clients;
    if (!clients) {
        co_return;
    }
    _setBusy(true);
    try {
        QCoro::Task<bool> unbanning =
            clients->unbanClient(ipAddress(), _nameForRouter(), _device.macAddress, _device.ssid);
        const bool unbanned = co_await std::move(unbanning);
        if (!self || !self->_active()) {
            co_return;
        }
        _setBusy(false);
        if (unbanned) {
            navigator().pop(true);
            co_return;
        }
        const std::optional<QString> message = _clients ? _clients->errorMessage() : std::nullopt;
        _showError(_errorLine(message.value_or(_text("errorUnbanning", QStringLiteral("Error unbanning device")))));
    } catch (const std::exception &error) {
        if (self && self->isShown()) {
            self->_showError(self->_errorLine(self->_localizeServiceError(_bareErrorText(errorText(error)))));
            self->_setBusy(false);
        }
    }
}

void DeviceDetailScreen::answerUnban(bool confirmed)
{
    _answer(_unbanAnswer, confirmed, &DeviceDetailScreen::unbanDialogOpenChanged);
}

// ---- renaming ----

void DeviceDetailScreen::saveName()
{
    startDetached(saveLeaseDisplayName());
}

QCoro::Task<void> DeviceDetailScreen::saveLeaseDisplayName()
{
    if (_cancelled || _nameSaving || _isBanned || !_hasIp() || _isPendingApprovalNow()) {
        co_return;
    }
    const QString name = _nameText.trimmed();
    if (name.isEmpty()) {
        _showError(_text("deviceNameRequired", QStringLiteral("Please enter a device name")));
        co_return;
    }
    ClientsProvider *clients = _clients;
    if (!clients) {
        co_return;
    }
    QPointer<DeviceDetailScreen> self(this);
    _setNameSaving(true);
    std::optional<QString> saved;
    std::optional<QString> failure;
    try {
        QCoro::Task<std::optional<QString>> saving = clients->updateClientLeaseDisplayName(_device, name);
        saved = co_await std::move(saving);
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self || !self->_active()) {
        co_return;
    }
    if (saved && !saved->isEmpty()) {
        _displayName = *saved;
        Q_EMIT displayNameChanged();
        _replaceNameText(*saved);
        _showInfo(_text("deviceNameSaved", QStringLiteral("Device name saved")));
    } else {
        const std::optional<QString> message = failure ? failure : (_clients ? _clients->errorMessage() : std::nullopt);
        _showError(message.value_or(_text("deviceNameSaveError", QStringLiteral("Error saving device name"))));
    }
    _setNameSaving(false);
}

// ---- state ----

bool DeviceDetailScreen::_hasIp() const
{
    return !_ip().isEmpty();
}

bool DeviceDetailScreen::hasValidIp() const
{
    return ClientDisplayPolicy::shouldShowInConnectedList(_device);
}

bool DeviceDetailScreen::isPendingApproval() const
{
    // The home list's rule; a banned device never waits.
    return !_isBanned && DeviceRowRules::waitsForApproval(_device, _isCurrentDevice);
}

bool DeviceDetailScreen::_isPendingApprovalNow() const
{
    if (!isShown() || _cancelled) {
        return false;
    }
    return isPendingApproval();
}

std::optional<QString> DeviceDetailScreen::_nameForRouter() const
{
    if (_displayName && !_displayName->trimmed().isEmpty()) {
        return _displayName;
    }
    return _device.hostName;
}

QObject *DeviceDetailScreen::clients() const
{
    return _clients.data();
}

namespace {
// The device kinds the header and the type row know: the avatar's icon and the type's name.
struct DeviceKind {
    QLatin1String type;
    QLatin1String icon;
    QLatin1String label;
};
constexpr DeviceKind deviceKinds[] = {
    {QLatin1String("wireless"), QLatin1String("wifi"), QLatin1String("Wireless")},
    {QLatin1String("dhcp"), QLatin1String("wired"), QLatin1String("DHCP")},
    {QLatin1String("hotspot"), QLatin1String("router"), QLatin1String("Hotspot")},
    {QLatin1String("ppp"), QLatin1String("phone"), QLatin1String("PPP")},
};

const DeviceKind *kindOf(const QString &type)
{
    for (const DeviceKind &kind : deviceKinds) {
        if (type == kind.type) {
            return &kind;
        }
    }
    return nullptr;
}
} // namespace

QString DeviceDetailScreen::typeIcon() const
{
    const DeviceKind *kind = kindOf(_device.type);
    return kind ? QString(kind->icon) : QStringLiteral("devices");
}

QString DeviceDetailScreen::typeLabel() const
{
    const DeviceKind *kind = kindOf(_device.type);
    return kind ? QString(kind->label) : _text("unknown", QStringLiteral("Unknown"));
}

QString DeviceDetailScreen::title() const
{
    const QString name = displayName().trimmed();
    if (!name.isEmpty()) {
        return name;
    }
    return ClientDisplayName::displayLabel(_device, _text("device", QStringLiteral("Device")),
                                           _text("unknown", QStringLiteral("Unknown")));
}

bool DeviceDetailScreen::showSpeedRow() const
{
    return !speedLimit().isEmpty() && !_isBanned && hasValidIp();
}

QString DeviceDetailScreen::uploadLimit() const
{
    return SpeedLimitText::displayParts(speedLimit()).upload;
}

QString DeviceDetailScreen::downloadLimit() const
{
    return SpeedLimitText::displayParts(speedLimit()).download;
}

bool DeviceDetailScreen::fastTrackWarning() const
{
    return _services.manager.fastTrackActive();
}

bool DeviceDetailScreen::nameEditorEnabled() const
{
    return !_isBanned && _hasIp() && !_cancelled && !_nameSaving;
}

void DeviceDetailScreen::setNameText(const QString &text)
{
    if (text == _nameText) {
        return;
    }
    _nameText = text;
    Q_EMIT nameTextChanged();
}

void DeviceDetailScreen::_replaceNameText(const QString &text)
{
    setNameText(text);
    Q_EMIT nameTextReplaced();
}

void DeviceDetailScreen::_resetNameFromDevice()
{
    _displayName = ClientDisplayName::resolveHostName(_device);
    Q_EMIT displayNameChanged();
    _replaceNameText(_displayName.value_or(QString()));
}

QString DeviceDetailScreen::banConfirmText() const
{
    if (const AppTexts *texts = navigator().texts()) {
        return texts->localizations().banDeviceConfirmWithIP(ipAddress());
    }
    return QStringLiteral("Are you sure you want to ban device ") + ipAddress() +
           QStringLiteral("?\n\nThis device will be blocked and removed from the network.");
}

QString DeviceDetailScreen::unbanConfirmText() const
{
    if (const AppTexts *texts = navigator().texts()) {
        return texts->localizations().unbanDeviceConfirmTextWithIP(_unbanTarget);
    }
    return QStringLiteral("Are you sure you want to unban device ") + _unbanTarget + QLatin1Char('?');
}

void DeviceDetailScreen::_setSpeedLimit(std::optional<QString> limit)
{
    if (limit && limit->isEmpty()) {
        limit.reset();
    }
    if (limit == _speedLimit) {
        return;
    }
    _speedLimit = std::move(limit);
    Q_EMIT speedLimitChanged();
}

void DeviceDetailScreen::_setBusy(bool busy)
{
    if (busy != _busy) {
        _busy = busy;
        Q_EMIT flagsChanged();
    }
}

void DeviceDetailScreen::_setSpeedLoading(bool loading)
{
    if (loading != _speedLoading) {
        _speedLoading = loading;
        Q_EMIT flagsChanged();
    }
}

void DeviceDetailScreen::_setNameSaving(bool saving)
{
    if (saving != _nameSaving) {
        _nameSaving = saving;
        Q_EMIT flagsChanged();
    }
}

// ---- the traffic chart ----

void DeviceDetailScreen::_refreshTrafficHistory()
{
    if (!_keptClients || !_active()) {
        return;
    }
    const QList<ClientTrafficStore::HistoryPoint> points = _keptClients->trafficHistoryForIp(_ip());
    const qint64 lastAt = points.isEmpty() ? -1 : points.last().atMs;
    const qint64 shownLastAt =
        _trafficHistory.isEmpty() ? -1 : _trafficHistory.last().toMap().value(QStringLiteral("t")).toLongLong();
    if (points.size() == _trafficHistory.size() && lastAt == shownLastAt) {
        return;
    }
    QVariantList history;
    history.reserve(points.size());
    _trafficPeakRx = 0;
    _trafficPeakTx = 0;
    for (const ClientTrafficStore::HistoryPoint &point : points) {
        history.append(QVariantMap{{QStringLiteral("t"), point.atMs},
                                   {QStringLiteral("rx"), point.rxBps},
                                   {QStringLiteral("tx"), point.txBps}});
        _trafficPeakRx = std::max(_trafficPeakRx, point.rxBps);
        _trafficPeakTx = std::max(_trafficPeakTx, point.txBps);
    }
    _trafficHistory = std::move(history);
    Q_EMIT trafficHistoryChanged();
}

qreal DeviceDetailScreen::trafficPeakBps() const
{
    return static_cast<qreal>(std::max(_trafficPeakRx, _trafficPeakTx));
}

QString DeviceDetailScreen::trafficPeakCaption() const
{
    if (_trafficHistory.isEmpty()) {
        return {};
    }
    const QString download = TrafficInstantDisplay::_taskManagerLabel(_trafficPeakRx);
    const QString upload = TrafficInstantDisplay::_taskManagerLabel(_trafficPeakTx);
    const AppTexts *texts = navigator().texts();
    if (texts && !texts->localizations().isEnglish()) {
        // A left-to-right mark keeps "699 Kbps" in its order inside the Persian sentence.
        const QChar ltr(0x200E);
        return QStringLiteral("بیشینه در ۳ دقیقه اخیر — دانلود: ") + ltr + download + QStringLiteral("، آپلود: ") +
               ltr + upload;
    }
    return QStringLiteral("Peak in the last 3 minutes — download: ") + download + QStringLiteral(", upload: ") + upload;
}

qreal DeviceDetailScreen::trafficWindowMs() const
{
    return static_cast<qreal>(ClientTrafficStore::historyLength) * ClientsProvider::trafficDisplayInterval.count();
}

// ---- texts and messages ----

QString DeviceDetailScreen::_text(const char *key, const QString &fallback) const
{
    return localized(QString::fromLatin1(key), fallback);
}

QString DeviceDetailScreen::_errorLine(const QString &text) const
{
    return _text("error", QStringLiteral("Error")) + QStringLiteral(": ") + text;
}

QString DeviceDetailScreen::_localizeServiceError(const QString &message) const
{
    if (const AppTexts *texts = navigator().texts()) {
        return texts->localizations().localizeServiceError(message);
    }
    return message;
}

QString DeviceDetailScreen::_bareErrorText(const QString &text)
{
    QString bare = text;
    const qsizetype at = bare.indexOf(QLatin1String("Exception: "));
    if (at >= 0) {
        bare.remove(at, 11);
    }
    return bare;
}

void DeviceDetailScreen::_showInfo(const QString &text, int durationMs)
{
    showMessage(text, AppNavigator::Info, durationMs);
}

void DeviceDetailScreen::_showError(const QString &text, int durationMs)
{
    showMessage(text, AppNavigator::Error, durationMs);
}

void DeviceDetailScreen::_showTimeout(const QString &text, int durationMs)
{
    showMessage(text, AppNavigator::Warning, durationMs);
}
