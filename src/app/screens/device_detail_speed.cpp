// The device screen's speed limit: loading it (cache first), the sheet, setting and removing it.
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

// The read holds the service while it runs, so a log-out meanwhile cannot free it under the read.
QCoro::Task<std::optional<OrderedMap>> readClientSpeed(std::shared_ptr<MikroTikService> service, QString ip)
{
    QCoro::Task<std::optional<OrderedMap>> reading = service->getClientSpeed(ip);
    co_return co_await std::move(reading);
}

} // namespace

// ---- loading the limit ----

QCoro::Task<void> DeviceDetailScreen::loadAllData()
{
    // Nothing is loaded for a cancelled screen, a device without an address or a banned device;
    // loadSpeedLimit checks the same conditions again after the wait.
    if (_cancelled || !_hasIp() || _isBanned) {
        co_return;
    }
    // The QPointer tells whether the screen was destroyed during the sleep; `this` alone would
    // dangle after it.
    QPointer<DeviceDetailScreen> self(this);
    // The cache read runs detached, so a known limit can show while the delay runs; the router is
    // asked only after 2000 ms for the device running the app, or 500 ms for any other.
    startDetached(_loadSpeedLimitFromCache());
    co_await _services.clock.sleep(_isCurrentDevice ? currentDeviceLoadDelay : otherDeviceLoadDelay);
    if (!self || !_active()) {
        co_return;
    }
    co_await loadSpeedLimit();
}

QCoro::Task<void> DeviceDetailScreen::_loadSpeedLimitFromCache()
{
    // The preferences and the key are taken before the first suspension, and every write to the
    // screen after an await goes through `self`.
    QPointer<DeviceDetailScreen> self(this);
    const std::shared_ptr<PreferencesStore> preferences = _services.preferences;
    const QString key = speedLimitKeyPrefix + _ip();
    try {
        const std::optional<QString> cached = co_await preferences->getString(key);
        const QString value = cached.value_or(QString());
        // A missing key and an empty value both end here, and the row stays as it was.
        if (value.isEmpty()) {
            co_return;
        }
        // A malformed cached value is removed from storage, so it is not read again on the next
        // visit.
        if (SpeedLimitText::isValidCachedLimit(value)) {
            logLine(QStringLiteral("✅ [LOAD_SPEED_CACHE] سرعت از cache بارگذاری شد: ") + value);
            // Only cancellation is checked, not isShown, so a hidden screen can still take the
            // cached value.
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
    // The `_speedLoading` guard allows one read at a time, so a second call during a read returns
    // at once. A name save in progress also blocks the read.
    if (_cancelled || !_hasIp() || _isBanned || _nameSaving || _speedLoading) {
        co_return;
    }
    QPointer<DeviceDetailScreen> self(this);
    _setSpeedLoading(true);
    const std::shared_ptr<MikroTikService> service = _services.manager.service();
    // The loading flag is cleared before returning, because no read was started.
    if (!service || !_services.manager.isConnected()) {
        _setSpeedLoading(false);
        co_return;
    }
    const QString ip = _ip();
    logLine(QStringLiteral("🔧 [LOAD_SPEED] در حال بارگذاری سرعت برای IP: ") + ip);
    // Captures `self` rather than `this`, so it can run after the screen is gone; it logs the
    // fallback text when there is no limit to report.
    const auto logKeptLimit = [self] {
        const QString current = self && self->_speedLimit ? *self->_speedLimit : QStringLiteral("ندارد");
        logLine(
            QStringLiteral("⚠️ [LOAD_SPEED] Timeout در بارگذاری سرعت - استفاده از cache: ") +
            current);
    };
    try {
        // The read races the clock; when the clock wins the read runs on unheeded.
        Completion<std::optional<OrderedMap>> answer;
        // `settleWith` resolves `answer` with the read's outcome, and the single-shot timer
        // resolves it with nothing. Only the first resolve takes effect, and the timer sets
        // `timedOut` only when its own resolve succeeded, so a read that finished first leaves it
        // false.
        settleWith(readClientSpeed(service, ip), answer);
        auto timedOut = std::make_shared<bool>(false);
        Timer expiry = _services.clock.singleShot(_services.limits.speedRead, [answer, timedOut]() mutable {
            if (answer.resolve(std::nullopt)) {
                *timedOut = true;
            }
        });
        const std::optional<OrderedMap> result = co_await answer;
        // Resetting the timer stops it from firing later into an answer that is already settled.
        expiry.reset();
        if (*timedOut) {
            logLine(QStringLiteral("⚠️ [LOAD_SPEED] Timeout در بارگذاری سرعت برای IP: ") + ip);
        }
        if (!self || !self->_active()) {
            co_return;
        }
        // No result, a result without "max_limit" and an empty "max_limit" all give an empty text.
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
        // An error whose text mentions a timeout, or contains the second phrase tested here, keeps
        // the shown limit and only logs it; any other error logs its own text.
        if (lower.contains(QLatin1String("timeout")) || lower.contains(QStringLiteral("خطا در دریافت سرعت"))) {
            logKeptLimit();
        } else {
            logLine(QStringLiteral("⚠️ [LOAD_SPEED] خطا در بارگذاری سرعت: ") + text);
        }
    }
    // The loading flag is cleared only while the screen is still active.
    if (self && self->_active()) {
        self->_setSpeedLoading(false);
    }
}

// The address is read before the first await. Storing the router's text also removes the label,
// kind and source keys for that address, so the cache then holds only the plain limit.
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
        // Each key is removed on its own, so one failed removal does not stop the others.
        try {
            co_await preferences->remove(prefix + ip);
        } catch (const std::exception &) {
            // A key that cannot be removed is read as invalid or replaced on the next visit.
        }
    }
}

// Gives the router time to apply a change before reading it back: 800 ms after a set, 500 ms after
// a remove.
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
    // Started detached, so the view's call returns at once while the flow waits for the sheet.
    startDetached(setSpeedLimit());
}

QCoro::Task<void> DeviceDetailScreen::setSpeedLimit()
{
    // Only one sheet at a time: a call while `_sheetAnswer` is set returns at once.
    if (_isPendingApprovalNow() || _cancelled || _isBanned || !_hasIp() || _sheetAnswer) {
        co_return;
    }
    QPointer<DeviceDetailScreen> self(this);
    // The sheet is filled by splitting the shown limit, and both error flags are cleared before
    // the sheet reads as open.
    _sheetValues = SpeedLimitText::sheetValues(speedLimit());
    _sheetUploadInvalid = false;
    _sheetDownloadInvalid = false;
    // The completion is kept in `_sheetAnswer`, so the sheet's buttons can resolve it through
    // `_closeSheet`; the flow stays suspended until then.
    const Completion<std::optional<SheetResult>> answer;
    _sheetAnswer = answer;
    Q_EMIT sheetErrorsChanged();
    Q_EMIT speedSheetOpenChanged();
    const std::optional<SheetResult> result = co_await answer;
    // Cancel resolves with nothing, which ends the flow without touching the busy flag.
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

QString DeviceDetailScreen::_invalidNumberText() const
{
    return localized("speedInvalidNumber", "Enter a valid number");
}

bool DeviceDetailScreen::submitSpeedSheet(const QString &uploadNumber, const QString &uploadUnit,
                                          const QString &downloadNumber, const QString &downloadUnit)
{
    if (!_sheetAnswer) {
        return false;
    }
    // Both fields are checked before either error is shown, so the view marks both bad fields at
    // once.
    _sheetUploadInvalid = !SpeedLimitText::isValidNumber(uploadNumber);
    _sheetDownloadInvalid = !SpeedLimitText::isValidNumber(downloadNumber);
    Q_EMIT sheetErrorsChanged();
    if (_sheetUploadInvalid || _sheetDownloadInvalid) {
        return false;
    }
    // Any unit other than k or K becomes "M": "k" gives "K", while "m", "G" or "" give "M".
    const auto unit = [](const QString &text) {
        return text.toUpper() == QLatin1String("K") ? QStringLiteral("K") : QStringLiteral("M");
    };
    const SpeedLimitText::SheetValues values{{uploadNumber, unit(uploadUnit)}, {downloadNumber, unit(downloadUnit)}};
    // Returning true tells the view the sheet closed with the composed max-limit text.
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
    // An answer with no open question, such as a second tap, is ignored.
    if (!question) {
        return;
    }
    // The question is copied and cleared before it is resolved. The property then reads closed
    // when the signal fires, and a new question opened by the resumed flow is not wiped out
    // afterwards.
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
    // Same order as `_answer`: clear, notify, then resume the waiting setSpeedLimit.
    Completion<std::optional<SheetResult>> answer = *_sheetAnswer;
    _sheetAnswer.reset();
    Q_EMIT speedSheetOpenChanged();
    answer.resolve(std::move(result));
}

QCoro::Task<void> DeviceDetailScreen::_applySpeedLimit(QString maxLimit)
{
    QPointer<DeviceDetailScreen> self(this);
    // Taken from the QPointer once; if the provider is gone, the flow ends and clears the busy
    // flag.
    ClientsProvider *clients = _clients;
    if (!clients) {
        _setBusy(false);
        co_return;
    }
    const QString ip = _ip();
    try {
        // The timeout text is read before the await, in the language in use when the change
        // starts.
        const QString timeoutText = _text("speedSetTimeout", QStringLiteral("Speed limit setting timeout"));
        const std::optional<bool> done =
            co_await _withinLimit(clients->setClientSpeed(ip, maxLimit), _services.limits.speedSet,
                                  QStringLiteral("setting the speed limit"), timeoutText, messageMs);
        if (!self || !isShown()) {
            co_return;
        }
        if (!done) {
            // Timed out: the orange notice says so.
        } else if (*done) {
            // The success text includes the new limit; without app texts an English fallback is
            // used.
            const AppTexts *texts = navigator().texts();
            _showInfo(texts ? texts->localizations().speedSetSuccessfullyWithSpeed(maxLimit)
                            : QStringLiteral("Speed limit set successfully: ") + maxLimit);
            _setSpeedLimit(maxLimit);
            // After the value is cached, a delayed re-read shows what the router actually holds.
            co_await _saveSpeedLimitToCache(maxLimit);
            if (self && self->_active()) {
                startDetached(self->_reloadSpeedLimitAfter(reloadAfterSet));
            }
        } else {
            // The provider's last error message is used when there is one, else a default text;
            // either is localized and prefixed with "Error: ".
            const std::optional<QString> message = _clients ? _clients->errorMessage() : std::nullopt;
            _showError(_errorLine(_localizeServiceError(
                message.value_or(_text("errorSettingSpeed", QStringLiteral("Error setting speed limit"))))));
        }
    } catch (const std::exception &error) {
        // Errors other than timeouts reach this point, since `_withinLimit` absorbs those; the
        // "Exception: " prefix is stripped before showing.
        if (self && self->isShown()) {
            self->_showError(self->_errorLine(self->_localizeServiceError(_bareErrorText(errorText(error)))));
        }
    }
    // The busy flag is cleared on every path that ends here while the screen is shown.
    if (self && self->isShown()) {
        self->_setBusy(false);
    }
}

QCoro::Task<std::optional<bool>> DeviceDetailScreen::_withinLimit(QCoro::Task<bool> action, Milliseconds limit,
                                                                 QString what, QString timeoutText, int timeoutMs)
{
    QPointer<DeviceDetailScreen> self(this);
    try {
        // `withTimeout` raises TimeoutError past the limit; any other exception passes on to the
        // caller. The result reads true when done, false when refused, and nothing when timed out.
        QCoro::Task<bool> limited = withTimeout(_services.clock, std::move(action), limit, what);
        co_return co_await std::move(limited);
    } catch (const TimeoutError &) {
        if (self && self->isShown()) {
            self->_showTimeout(timeoutText, timeoutMs);
        }
        co_return std::nullopt;
    }
}

void DeviceDetailScreen::requestRemoveSpeedLimit()
{
    startDetached(removeSpeedLimit());
}

QCoro::Task<void> DeviceDetailScreen::removeSpeedLimit()
{
    // Unlike setSpeedLimit, this checks `_busy`, so a remove requested during another change is
    // dropped.
    if (_isPendingApprovalNow() || _cancelled || _isBanned || !_hasIp() || _busy) {
        co_return;
    }
    // The busy flag is set here because the sheet's delete path sets its own before it calls
    // `_removeSpeedLimit`.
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
        const std::optional<bool> done =
            co_await _withinLimit(clients->removeClientSpeed(ip), _services.limits.speedRemove,
                                  QStringLiteral("removing the speed limit"),
                                  _text("speedRemoveTimeout", QStringLiteral("Speed limit removal timeout")),
                                  removeMessageMs);
        if (!self || !isShown()) {
            co_return;
        }
        if (!done) {
            // Timed out: the orange notice says so ("nothing to remove" would misreport it).
        } else if (*done) {
            // The row is emptied before the keys are removed, and the screen is checked again
            // afterwards because clearing awaits.
            _setSpeedLimit(std::nullopt);
            co_await _clearSpeedLimitCache();
            if (!self || !self->isShown()) {
                co_return;
            }
            _showInfo(_text("speedLimitRemoved", QStringLiteral("Speed limit removed")), removeMessageMs);
            if (_active()) {
                startDetached(_reloadSpeedLimitAfter(reloadAfterRemove));
            }
        } else {
            // The provider's message is shown as given, without the localization and "Error: "
            // prefix used when setting.
            const std::optional<QString> message = _clients ? _clients->errorMessage() : std::nullopt;
            _showError(message.value_or(_text("noSpeedLimitToRemove", QStringLiteral("No speed limit to remove."))));
        }
    } catch (const std::exception &error) {
        if (self && self->isShown()) {
            self->_showError(self->_text("errorRemovingSpeed", QStringLiteral("Error removing speed limit: ")) +
                             _bareErrorText(errorText(error)));
        }
    }
    if (self && self->isShown()) {
        self->_setBusy(false);
    }
}
