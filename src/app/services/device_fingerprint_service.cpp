#include "services/device_fingerprint_service.h"

#include "app_services.h"
#include "core/app_error.h"
#include "core/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Completes a queued operation's turn however the operation ends.
struct TurnFinished {
    Completion<> turn;
    ~TurnFinished() { turn.resolve(); }
};
} // namespace

DeviceFingerprintService::DeviceFingerprintService(std::shared_ptr<PreferencesStore> preferences, Clock &clock)
    : _preferences(std::move(preferences))
    , _clock(clock)
{
}

DeviceFingerprintService &DeviceFingerprintService::instance()
{
    return AppServices::current().fingerprints();
}

QCoro::Task<void> DeviceFingerprintService::_awaitTurn(Completion<> ourTurn)
{
    const Completion<> previous = std::exchange(_queueTail, std::move(ourTurn));
    co_await previous;
}

QCoro::Task<std::optional<QList<DeviceFingerprint>>> DeviceFingerprintService::_read()
{
    QList<DeviceFingerprint> fingerprints;
    std::optional<QString> stored;
    try {
        stored = co_await _preferences->getString(storageKey);
    } catch (...) {
        logLine(QStringLiteral("[BAN] stored fingerprints could not be read: ") + errorText(std::current_exception()));
        co_return std::nullopt;
    }
    if (!stored || stored->isEmpty()) {
        co_return fingerprints;
    }
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    if (!document.isArray()) {
        logLine(QStringLiteral("[BAN] stored fingerprints are not a list; reading none"));
        co_return fingerprints;
    }
    // One broken entry does not cost the others: they are kept, it is dropped at the next write.
    int broken = 0;
    const QJsonArray entries = document.array();
    for (const QJsonValue &entry : entries) {
        try {
            if (!entry.isObject()) {
                throw AppError(QStringLiteral("not a map"));
            }
            fingerprints.append(DeviceFingerprint::fromMap(entry.toObject().toVariantMap()));
        } catch (...) {
            ++broken;
        }
    }
    if (broken > 0) {
        logLine(QStringLiteral("[BAN] %1 stored fingerprint(s) could not be read and are left out").arg(broken));
    }
    co_return fingerprints;
}

QCoro::Task<void> DeviceFingerprintService::_write(QList<DeviceFingerprint> fingerprints)
{
    QJsonArray list;
    for (const DeviceFingerprint &fingerprint : fingerprints) {
        QJsonObject object;
        const OrderedMap map = fingerprint.toMap(); // (entries() refers into it)
        for (const auto &[key, value] : map.entries()) {
            object.insert(key, QJsonValue::fromVariant(value));
        }
        list.append(object);
    }
    try {
        const QString json = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
        co_await _preferences->setString(storageKey, json);
    } catch (...) {
        logLine(QStringLiteral("[BAN] stored fingerprints could not be written: ") +
                errorText(std::current_exception()));
    }
}

QCoro::Task<QList<DeviceFingerprint>> DeviceFingerprintService::getBannedFingerprints()
{
    TurnFinished finished;
    co_await _awaitTurn(finished.turn);
    const std::optional<QList<DeviceFingerprint>> fingerprints = co_await _read();
    co_return fingerprints.value_or(QList<DeviceFingerprint>());
}

// A change is written only over a list that could be read: a store that failed to answer keeps what it has.
QCoro::Task<void> DeviceFingerprintService::saveBannedFingerprint(DeviceFingerprint fingerprint)
{
    TurnFinished finished;
    co_await _awaitTurn(finished.turn);
    std::optional<QList<DeviceFingerprint>> read = co_await _read();
    if (!read) {
        co_return;
    }
    QList<DeviceFingerprint> fingerprints = std::move(*read);
    for (const DeviceFingerprint &stored : std::as_const(fingerprints)) {
        if (stored.matches(fingerprint)) {
            co_return;
        }
    }
    fingerprint.bannedAt = _clock.now().toLocalTime();
    fingerprints.append(fingerprint);
    co_await _write(std::move(fingerprints));
}

QCoro::Task<void> DeviceFingerprintService::removeBannedFingerprint(DeviceFingerprint fingerprint)
{
    TurnFinished finished;
    co_await _awaitTurn(finished.turn);
    std::optional<QList<DeviceFingerprint>> fingerprints = co_await _read();
    if (!fingerprints) {
        co_return;
    }
    fingerprints->removeIf([&](const DeviceFingerprint &stored) { return stored.matches(fingerprint); });
    co_await _write(std::move(*fingerprints));
}

QCoro::Task<void> DeviceFingerprintService::removeBannedFingerprintsForTarget(std::optional<QString> hostName,
                                                                              std::optional<QString> ipAddress,
                                                                              std::optional<QString> macAddress,
                                                                              std::optional<QString> ssid)
{
    TurnFinished finished;
    co_await _awaitTurn(finished.turn);
    const DeviceFingerprint device = DeviceFingerprint::fromClientInfo(ipAddress, macAddress, hostName, ssid);
    const QString address = ipAddress.value_or(QString()).trimmed();
    const QString mac = macAddress.value_or(QString()).trimmed().toUpper();
    const QString name = hostName.value_or(QString()).trimmed().toLower();
    std::optional<QList<DeviceFingerprint>> fingerprints = co_await _read();
    if (!fingerprints) {
        co_return;
    }
    fingerprints->removeIf([&](const DeviceFingerprint &stored) {
        return (!address.isEmpty() && address == stored.ipAddress.value_or(QString()).trimmed()) ||
               (!mac.isEmpty() && mac == stored.macAddress.value_or(QString()).trimmed().toUpper()) ||
               (!name.isEmpty() && name == stored.hostname.value_or(QString()).trimmed().toLower()) ||
               device.matches(stored);
    });
    co_await _write(std::move(*fingerprints));
}
