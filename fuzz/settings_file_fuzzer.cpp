// The preferences file with any content: every setting reads without a crash and as one of its allowed values;
// a file that cannot be read in full is kept, byte for byte, beside the one written anew; and saving a banned
// device's fingerprint changes nothing else in the file: every other key keeps its value, and the stored
// fingerprints are the ones read before with the new one added.
#include "core/clock.h"
#include "core/log.h"
#include "platform/credential_store.h"
#include "platform/preferences_store.h"
#include "settings/device_fingerprint_service.h"
#include "settings/settings_service.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
// No keyring here: the credentials are not what is tried.
class NoCredentials : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<void> write(QString, QString) override { co_return; }
    QCoro::Task<void> remove(QString) override { co_return; }
};

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

// Every key and its value, as a fresh reader of the file sees them.
QVariantMap everything(const QString &path)
{
    QSettings settings(path, QSettings::IniFormat);
    QVariantMap values;
    for (const QString &key : settings.allKeys()) {
        values.insert(key, settings.value(key));
    }
    return values;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    setLogSink([](const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // QSettings keeps what it parsed of a file while its size and time stay the same, and runs are faster than
    // the clock: every run gives its files a time of their own. Whether the file is damaged is asked of a copy,
    // so that the store is the first to read the file itself. In memory where the system has it: every write of
    // the store is flushed to the disk.
    static QTemporaryDir folder(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                    ? QStringLiteral("/dev/shm/tornvale-settings-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/tornvale-settings-fuzz-XXXXXX"));
    static qint64 run = 0;
    const QDateTime runTime = QDateTime::fromSecsSinceEpoch(++run, Qt::UTC);
    const QString path = folder.filePath(QStringLiteral("settings.ini"));
    const QString copy = folder.filePath(QStringLiteral("copy.ini"));
    const QString aside = path + QStringLiteral(".damaged");
    QFile::remove(aside);
    const QByteArray original(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &file : {path, copy}) {
        QFile writing(file);
        check(writing.open(QIODevice::WriteOnly | QIODevice::Truncate), "the settings file could not be written");
        writing.write(original);
        writing.flush();
        writing.setFileTime(runTime, QFileDevice::FileModificationTime);
    }
    const bool damaged = QSettings(copy, QSettings::IniFormat).status() == QSettings::FormatError;
    SystemClock clock;
    auto preferences = std::make_shared<QSettingsPreferencesStore>(path);
    {
        // One code-page choice for every run: building a code page's table is not what is tried here.
        static const auto routerTexts = std::make_shared<RouterTextDecoding>();
        SettingsService settings(preferences, std::make_shared<NoCredentials>(), clock, routerTexts);
        QCoro::waitFor(settings.getHost());
        QCoro::waitFor(settings.getServiceUrl());
        QCoro::waitFor(settings.getLanguage());
        check(QCoro::waitFor(settings.getPort()) == SettingsService::apiPort, "the port is not the API port");
        QCoro::waitFor(settings.getUseSsl());
        const QString theme = QCoro::waitFor(settings.getThemeMode());
        check(themeModeName(QCoro::waitFor(settings.getThemeModeEnum())) == theme || !themeModeFromName(theme),
              "a known theme name reads as another theme");
        const RouterTextEncoding encoding = QCoro::waitFor(settings.getRouterTextEncoding());
        check(RouterTextEncodings::all().contains(encoding), "no known code page");
        QCoro::waitFor(settings.getRememberMe());
        QCoro::waitFor(settings.hasValidSession());
        QCoro::waitFor(settings.getAllSettings());
    }

    if (damaged) {
        // The reading of the port wrote the fixed port over it.
        QFile kept(aside);
        check(kept.open(QIODevice::ReadOnly) && kept.readAll() == original, "a damaged file was not kept aside");
    }

    const QVariantMap beforeSave = everything(path);
    DeviceFingerprintService fingerprints(preferences, clock);
    const QList<DeviceFingerprint> before = QCoro::waitFor(fingerprints.getBannedFingerprints());
    const QVariantMap afterRead = everything(path);
    DeviceFingerprint probe = DeviceFingerprint::fromClientInfo(
        QStringLiteral("192.0.2.77"), QStringLiteral("02:00:5E:10:20:30"), QStringLiteral("fuzz-probe"), {});
    const std::optional<DeviceFingerprint> added = QCoro::waitFor(fingerprints.saveBannedFingerprint(probe));
    const QVariantMap afterSave = everything(path);

    for (auto value = beforeSave.cbegin(); value != beforeSave.cend(); ++value) {
        // A damaged file can hold a key as "/name", "name/" or "a//b", which QSettings takes for "name" and "a/b".
        const QString name = value.key().split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
        if (name == DeviceFingerprintService::storageKey || name == DeviceFingerprintService::unreadableKey ||
            name == QLatin1String("mikrotik_port")) {
            continue;
        }
        if (afterSave.value(value.key()) != value.value()) {
            std::fprintf(stderr, "key %s: %s\n", qPrintable(value.key()), qPrintable(value.value().toString()));
            check(false, "saving a fingerprint changed another setting");
        }
    }
    if (afterRead.contains(DeviceFingerprintService::unreadableKey) &&
        beforeSave.value(DeviceFingerprintService::unreadableKey) !=
            afterRead.value(DeviceFingerprintService::unreadableKey)) {
        check(afterRead.value(DeviceFingerprintService::unreadableKey) ==
                  beforeSave.value(DeviceFingerprintService::storageKey),
              "what was kept aside is not the stored value");
    }
    DeviceFingerprintService again(preferences, clock);
    const QList<DeviceFingerprint> after = QCoro::waitFor(again.getBannedFingerprints());
    if (added) {
        check(after.size() == before.size() + 1 && after.last().fingerprintId() == added->fingerprintId(),
              "the saved fingerprint is not stored");
    }
    // Exemptions of the probe's MAC may go; every stored fingerprint stays.
    check(after.size() >= before.size(), "a stored fingerprint was lost");
    for (qsizetype i = 0; i < before.size(); ++i) {
        DeviceFingerprint expected = before.at(i);
        expected.exemptMacs.removeAll(probe.macAddress->toUpper());
        check(after.at(i) == expected, "a stored fingerprint changed");
    }
    return 0;
}
