#pragma once

#include "core/clock.h"
#include "core/completion.h"
#include "models/client_info.h"
#include "navigation/screen_controller.h"
#include "utils/speed_limit_text.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class AppLifecycle;
class ClientsProvider;
class MikroTikServiceManager;
class PreferencesStore;
enum class AppLifecycleState;

// One device: its addresses, names, connection details, live traffic and speed limit, and what the owner
// can do to it — rename it, set or remove its speed limit, ban it or unban it. The limit is read from the
// router itself and cached per address in the preferences, so a known limit shows at once on the next visit.
// A ban or an unban closes the screen and hands the outcome to the screen below.
class DeviceDetailScreen : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the navigator")
    // ---- the device ----
    Q_PROPERTY(QString deviceType READ deviceType NOTIFY deviceChanged)
    Q_PROPERTY(QString typeIcon READ typeIcon NOTIFY deviceChanged)
    Q_PROPERTY(QString typeLabel READ typeLabel NOTIFY deviceChanged)
    Q_PROPERTY(QString title READ title NOTIFY displayNameChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
    Q_PROPERTY(QString ipAddress READ ipAddress NOTIFY deviceChanged)
    Q_PROPERTY(QString macAddress READ macAddress NOTIFY deviceChanged)
    Q_PROPERTY(QString uptime READ uptime NOTIFY deviceChanged)
    Q_PROPERTY(QString ssid READ ssid NOTIFY deviceChanged)
    Q_PROPERTY(QString signalStrength READ signalStrength NOTIFY deviceChanged)
    Q_PROPERTY(bool isCurrentDevice READ isCurrentDevice CONSTANT)
    Q_PROPERTY(bool isBanned READ isBanned NOTIFY deviceChanged)
    Q_PROPERTY(bool hasValidIp READ hasValidIp NOTIFY deviceChanged)
    Q_PROPERTY(bool pendingApproval READ isPendingApproval NOTIFY deviceChanged)
    Q_PROPERTY(bool showLiveTraffic READ showLiveTraffic NOTIFY deviceChanged)
    Q_PROPERTY(bool showNameEditor READ showNameEditor NOTIFY deviceChanged)
    Q_PROPERTY(QObject *clients READ clients CONSTANT)
    // ---- the speed limit ----
    Q_PROPERTY(QString speedLimit READ speedLimit NOTIFY speedLimitChanged)
    Q_PROPERTY(bool showSpeedRow READ showSpeedRow NOTIFY speedLimitChanged)
    Q_PROPERTY(QString uploadLimit READ uploadLimit NOTIFY speedLimitChanged)
    Q_PROPERTY(QString downloadLimit READ downloadLimit NOTIFY speedLimitChanged)
    // FastTrack on the router takes fast-tracked traffic past the lease's rate limit.
    Q_PROPERTY(bool fastTrackWarning READ fastTrackWarning NOTIFY fastTrackWarningChanged)
    // ---- the flows' flags ----
    Q_PROPERTY(bool busy READ isBusy NOTIFY flagsChanged)
    Q_PROPERTY(bool speedLoading READ isSpeedLoading NOTIFY flagsChanged)
    Q_PROPERTY(bool nameSaving READ isNameSaving NOTIFY flagsChanged)
    Q_PROPERTY(bool nameEditorEnabled READ nameEditorEnabled NOTIFY flagsChanged)
    // ---- the name editor's text ----
    Q_PROPERTY(QString nameText READ nameText WRITE setNameText NOTIFY nameTextChanged)
    // ---- the speed-limit sheet ----
    Q_PROPERTY(bool speedSheetOpen READ speedSheetOpen NOTIFY speedSheetOpenChanged)
    Q_PROPERTY(QString sheetUploadNumber READ sheetUploadNumber NOTIFY speedSheetOpenChanged)
    Q_PROPERTY(QString sheetUploadUnit READ sheetUploadUnit NOTIFY speedSheetOpenChanged)
    Q_PROPERTY(QString sheetDownloadNumber READ sheetDownloadNumber NOTIFY speedSheetOpenChanged)
    Q_PROPERTY(QString sheetDownloadUnit READ sheetDownloadUnit NOTIFY speedSheetOpenChanged)
    Q_PROPERTY(QString sheetUploadError READ sheetUploadError NOTIFY sheetErrorsChanged)
    Q_PROPERTY(QString sheetDownloadError READ sheetDownloadError NOTIFY sheetErrorsChanged)
    // ---- the confirmations ----
    Q_PROPERTY(bool banDialogOpen READ banDialogOpen NOTIFY banDialogOpenChanged)
    Q_PROPERTY(QString banConfirmText READ banConfirmText NOTIFY banDialogOpenChanged)
    Q_PROPERTY(bool unbanDialogOpen READ unbanDialogOpen NOTIFY unbanDialogOpenChanged)
    Q_PROPERTY(QString unbanConfirmText READ unbanConfirmText NOTIFY unbanDialogOpenChanged)
    // ---- the traffic chart: the last minutes of shown rates ----
    Q_PROPERTY(QVariantList trafficHistory READ trafficHistory NOTIFY trafficHistoryChanged)
    Q_PROPERTY(qreal trafficPeakBps READ trafficPeakBps NOTIFY trafficHistoryChanged)
    Q_PROPERTY(QString trafficPeakCaption READ trafficPeakCaption NOTIFY trafficHistoryChanged)
    Q_PROPERTY(qreal trafficWindowMs READ trafficWindowMs CONSTANT)

public:
    // How long the screen waits for the router before it gives up on its own.
    struct Limits {
        Milliseconds speedRead{20'000};
        Milliseconds speedSet{45'000};
        Milliseconds speedRemove{30'000};
    };

    struct Services {
        ClientsProvider &clients;
        MikroTikServiceManager &manager;
        std::shared_ptr<PreferencesStore> preferences;
        AppLifecycle &lifecycle;
        Clock &clock;
        Limits limits{};
    };

    struct Arguments {
        ClientInfo device{};
        bool isCurrentDevice = false;
        bool isBanned = false;
    };

    static constexpr Milliseconds currentDeviceLoadDelay{2'000};
    static constexpr Milliseconds otherDeviceLoadDelay{500};
    static constexpr Milliseconds reloadAfterSet{800};
    static constexpr Milliseconds reloadAfterRemove{500};
    static constexpr Milliseconds trafficRefreshInterval{1'000};
    static constexpr int messageMs = 3'000;
    static constexpr int removeMessageMs = 4'000;

    static inline const QString speedLimitKeyPrefix = QStringLiteral("speed_limit_");
    static inline const QString speedPolicyLabelKeyPrefix = QStringLiteral("speed_policy_label_");
    static inline const QString speedPolicyKindKeyPrefix = QStringLiteral("speed_policy_kind_");
    static inline const QString speedSourceKeyPrefix = QStringLiteral("speed_source_");


    // The route's arguments: "device" (the map form of a ClientInfo), "isCurrentDevice", "isBanned".
    static Arguments argumentsFromRoute(const QVariantMap &arguments);

    DeviceDetailScreen(AppNavigator &navigator, Services services, Arguments arguments);
    ~DeviceDetailScreen() override;

    // Logs the screen's opening and, on the next turn of the event loop (after the first frame), pins the
    // device's traffic and loads its speed limit.
    void start();
    // The screen is shown again for `device` (the home list rebuilt its row): the same device refreshes its
    // name and limit, another one starts over.
    void updateDevice(const ClientInfo &device, bool isBanned);

    // ---- the flows, each awaitable (the view starts them through the invokables below) ----
    [[nodiscard]] QCoro::Task<void> loadAllData();
    [[nodiscard]] QCoro::Task<void> loadSpeedLimit();
    // Opens the speed-limit sheet and acts on its answer.
    [[nodiscard]] QCoro::Task<void> setSpeedLimit();
    // The operations' remove button.
    [[nodiscard]] QCoro::Task<void> removeSpeedLimit();
    [[nodiscard]] QCoro::Task<void> banDevice();
    [[nodiscard]] QCoro::Task<void> unbanDevice();
    [[nodiscard]] QCoro::Task<void> saveLeaseDisplayName();
    // Completes once the start-up work after the first frame has run.
    Completion<> ready() const { return _readyDone; }

    // ---- the view's actions ----
    Q_INVOKABLE void openSpeedSheet();
    // The sheet's save button: both numbers are checked; when both are accepted the sheet closes with them.
    Q_INVOKABLE bool submitSpeedSheet(const QString &uploadNumber, const QString &uploadUnit,
                                      const QString &downloadNumber, const QString &downloadUnit);
    // The sheet's remove button.
    Q_INVOKABLE void deleteFromSpeedSheet();
    // Cancel, or any other way the sheet closes.
    Q_INVOKABLE void cancelSpeedSheet();
    Q_INVOKABLE void requestRemoveSpeedLimit();
    Q_INVOKABLE void requestBan();
    Q_INVOKABLE void answerBan(bool confirmed);
    Q_INVOKABLE void requestUnban();
    Q_INVOKABLE void answerUnban(bool confirmed);
    Q_INVOKABLE void saveName();

    // ---- state ----
    const ClientInfo &device() const { return _device; }
    QString deviceType() const { return _device.type; }
    QString typeIcon() const;
    QString typeLabel() const;
    QString title() const;
    QString displayName() const { return _displayName.value_or(QString()); }
    QString ipAddress() const { return _device.ipAddress.value_or(QString()); }
    QString macAddress() const { return _device.macAddress.value_or(QString()); }
    QString uptime() const { return _device.uptime.value_or(QString()); }
    QString ssid() const { return _device.ssid.value_or(QString()); }
    QString signalStrength() const { return _device.signalStrength.value_or(QString()); }
    bool isCurrentDevice() const { return _isCurrentDevice; }
    bool isBanned() const { return _isBanned; }
    bool hasValidIp() const;
    // Waiting for the owner's approval (`_isPendingApproval`).
    bool isPendingApproval() const;
    bool showLiveTraffic() const { return _hasIp() && !_isBanned; }
    bool showNameEditor() const { return !isPendingApproval() && !_isBanned && hasValidIp(); }
    QObject *clients() const;
    QString speedLimit() const { return _speedLimit.value_or(QString()); }
    bool showSpeedRow() const;
    QString uploadLimit() const;
    QString downloadLimit() const;
    bool fastTrackWarning() const;
    bool isBusy() const { return _busy; }
    bool isSpeedLoading() const { return _speedLoading; }
    bool isNameSaving() const { return _nameSaving; }
    bool isCancelled() const { return _cancelled; }
    bool isReady() const { return _ready; }
    bool nameEditorEnabled() const;
    QString nameText() const { return _nameText; }
    void setNameText(const QString &text);
    bool speedSheetOpen() const { return _sheetAnswer.has_value(); }
    QString sheetUploadNumber() const { return _sheetValues.upload.number; }
    QString sheetUploadUnit() const { return _sheetValues.upload.unit; }
    QString sheetDownloadNumber() const { return _sheetValues.download.number; }
    QString sheetDownloadUnit() const { return _sheetValues.download.unit; }
    QString sheetUploadError() const { return _sheetUploadInvalid ? _invalidNumberText() : QString(); }
    QString sheetDownloadError() const { return _sheetDownloadInvalid ? _invalidNumberText() : QString(); }
    bool banDialogOpen() const { return _banAnswer.has_value(); }
    QString banConfirmText() const;
    bool unbanDialogOpen() const { return _unbanAnswer.has_value(); }
    QString unbanConfirmText() const;
    QVariantList trafficHistory() const { return _trafficHistory; }
    qreal trafficPeakBps() const;
    QString trafficPeakCaption() const;
    qreal trafficWindowMs() const;

Q_SIGNALS:
    void deviceChanged();
    void displayNameChanged();
    void speedLimitChanged();
    void fastTrackWarningChanged();
    void flagsChanged();
    void nameTextChanged();
    // The editor's text was replaced by the screen (not typed): the view puts the caret at its end.
    void nameTextReplaced();
    void speedSheetOpenChanged();
    void sheetErrorsChanged();
    void banDialogOpenChanged();
    void unbanDialogOpenChanged();
    void trafficHistoryChanged();

private:
    // What the speed-limit sheet closed with: "delete", "save" with its max-limit text, or nothing.
    struct SheetResult {
        QString action;
        QString maxLimit;
    };

    bool _hasIp() const;
    QString _ip() const { return _device.ipAddress.value_or(QString()).trimmed(); }
    // Still shown and not cancelled: a flow may go on after a wait.
    bool _active() const { return isShown() && !_cancelled; }
    bool _isPendingApprovalNow() const;
    QString _invalidNumberText() const;
    // The display name when it is not blank, else the device's host name.
    std::optional<QString> _nameForRouter() const;

    [[nodiscard]] QCoro::Task<void> _loadSpeedLimitFromCache();
    [[nodiscard]] QCoro::Task<void> _saveSpeedLimitToCache(QString value);
    [[nodiscard]] QCoro::Task<void> _clearSpeedLimitCache();
    [[nodiscard]] QCoro::Task<void> _applySpeedLimit(QString maxLimit);
    [[nodiscard]] QCoro::Task<void> _removeSpeedLimit();
    [[nodiscard]] QCoro::Task<void> _reloadSpeedLimitAfter(Milliseconds delay);
    [[nodiscard]] QCoro::Task<void> _banDeviceFlow();
    void _closeSheet(std::optional<SheetResult> result);
    // Closes a question the view shows and hands its answer to the flow that asked.
    void _answer(std::optional<Completion<bool>> &question, bool confirmed, void (DeviceDetailScreen::*changed)());

    void _firstFrame();
    void _onLifecycleChanged(AppLifecycleState state);
    void _onShownChanged();
    // The screen's end: the pin is lifted, every flow stops, the editor's text is released.
    void _end();

    void _setSpeedLimit(std::optional<QString> limit);
    void _setBusy(bool busy);
    void _setSpeedLoading(bool loading);
    void _setNameSaving(bool saving);
    // The display name and the editor from the device's own name.
    void _resetNameFromDevice();
    void _replaceNameText(const QString &text);
    void _refreshTrafficHistory();

    QString _text(const char *key, const QString &fallback) const;
    // "Error: " and the text, in the current language.
    QString _errorLine(const QString &text) const;
    QString _localizeServiceError(const QString &message) const;
    // An error's text with its first "Exception: " taken out.
    static QString _bareErrorText(const QString &text);
    void _showInfo(const QString &text, int durationMs = 2000);
    void _showError(const QString &text, int durationMs = messageMs);
    void _showTimeout(const QString &text, int durationMs = messageMs);
    // The router change within its time limit: whether it was done; past the limit, nothing, once the orange
    // notice shows (the caller adds no failure of its own: the notice already says what happened).
    [[nodiscard]] QCoro::Task<std::optional<bool>> _withinLimit(QCoro::Task<bool> action, Milliseconds limit,
                                                                QString what, QString timeoutText, int timeoutMs);

    Services _services;
    QPointer<ClientsProvider> _clients;
    ClientInfo _device;
    bool _isCurrentDevice = false;
    bool _isBanned = false;

    std::optional<QString> _speedLimit;
    std::optional<QString> _displayName;
    QString _nameText;
    bool _busy = false;
    bool _speedLoading = false;
    bool _nameSaving = false;
    bool _cancelled = false;
    bool _ready = false;
    bool _ended = false;
    // The state holder as kept after the first frame: its pin is lifted at the end.
    QPointer<ClientsProvider> _keptClients;
    Completion<> _readyDone;

    std::optional<Completion<std::optional<SheetResult>>> _sheetAnswer;
    SpeedLimitText::SheetValues _sheetValues;
    // Which field the last Save refused; the message is read in the current language.
    bool _sheetUploadInvalid = false;
    bool _sheetDownloadInvalid = false;
    std::optional<Completion<bool>> _banAnswer;
    std::optional<Completion<bool>> _unbanAnswer;
    QString _unbanTarget;

    QVariantList _trafficHistory;
    qint64 _trafficPeakRx = 0;
    qint64 _trafficPeakTx = 0;
    Timer _trafficTimer;
};
