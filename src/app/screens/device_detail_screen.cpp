#include "screens/device_detail_screen.h"

#include "core/app_error.h"
#include "core/log.h"
#include "core/tasks.h"
#include "navigation/app_navigator.h"
#include "platform/app_lifecycle.h"
#include "platform/preferences_store.h"
#include "providers/clients_provider.h"
#include "services/mikrotik_service_manager.h"
#include "services/traffic/traffic_instant_display.h"
#include "utils/app_texts.h"
#include "utils/client_display_name.h"
#include "utils/client_display_policy.h"
#include "utils/device_row_rules.h"

namespace {

const QString rule = QString(59, QChar(0x2550));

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
    // The sheet's field messages follow a change of language.
    if (const AppTexts *texts = navigator.texts()) {
        connect(texts, &AppTexts::languageChanged, this, &DeviceDetailScreen::sheetErrorsChanged);
    }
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
