#pragma once

#include "core/clock.h"
#include "core/completion.h"
#include "models/device_fingerprint.h"
#include "platform/preferences_store.h"

#include <QCoroTask>
#include <QList>

#include <memory>
#include <optional>

// The fingerprints of banned devices, kept on the PC in the preferences store as one JSON list under
// "banned_device_fingerprints". No operation ever fails: a store that cannot be read reads as empty (and a
// change is then not written over it), one that cannot be written keeps what it had. The operations run one after
// another, so that two bans in quick succession cannot lose one of their updates.
class DeviceFingerprintService {
public:
    static inline const QString storageKey = QStringLiteral("banned_device_fingerprints");

    DeviceFingerprintService(std::shared_ptr<PreferencesStore> preferences, Clock &clock);

    // The process-wide instance, made by the application's composition (AppServices).
    static DeviceFingerprintService &instance();

    // The stored list; entries that cannot be read are left out (and dropped at the next write).
    [[nodiscard]] QCoro::Task<QList<DeviceFingerprint>> getBannedFingerprints();
    // Adds the fingerprint (stamped now) unless a stored one matches it.
    [[nodiscard]] QCoro::Task<void> saveBannedFingerprint(DeviceFingerprint fingerprint);
    // Removes every stored fingerprint that matches it.
    [[nodiscard]] QCoro::Task<void> removeBannedFingerprint(DeviceFingerprint fingerprint);
    // Removes every stored fingerprint of the device: the same address, MAC or host name, or a match.
    [[nodiscard]] QCoro::Task<void> removeBannedFingerprintsForTarget(std::optional<QString> hostName,
                                                                      std::optional<QString> ipAddress,
                                                                      std::optional<QString> macAddress,
                                                                      std::optional<QString> ssid);

private:
    friend struct DeviceFingerprintServiceTestPeer;

    // Waits for the operation before this one; the returned completion ends this one's turn.
    [[nodiscard]] QCoro::Task<void> _awaitTurn(Completion<> ourTurn);
    // The stored list; none when the store itself failed to answer.
    [[nodiscard]] QCoro::Task<std::optional<QList<DeviceFingerprint>>> _read();
    [[nodiscard]] QCoro::Task<void> _write(QList<DeviceFingerprint> fingerprints);

    std::shared_ptr<PreferencesStore> _preferences;
    Clock &_clock;
    Completion<> _queueTail = Completion<>::resolved();
};
