#include "manual_clock.h"
#include "memory_stores.h"
#include "run_task.h"
#include "settings/settings_service.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace std::chrono_literals;

namespace {
struct Fixture {
    std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
    ManualClock clock;
    SettingsService settings{preferences, credentials, clock};

    void loggedInAgo(qint64 ms) { preferences->values.insert(QStringLiteral("login_timestamp"), nowMs() - ms); }
    qint64 nowMs() const { return clock.now().toMSecsSinceEpoch(); }
};

constexpr qint64 hourMs = 3'600'000;
constexpr qint64 dayMs = 24 * hourMs;
} // namespace

TEST(SettingsServiceTest, FreshInstallationReadsTheDefaults)
{
    Fixture f;
    auto &s = f.settings;
    EXPECT_EQ(runTask(s.getHost()), QStringLiteral("192.168.88.1"));
    EXPECT_EQ(runTask(s.getPort()), 2752);
    EXPECT_EQ(runTask(s.getUseSsl()), false);
    const QString url = runTask(s.getServiceUrl());
    EXPECT_TRUE(url.startsWith(QStringLiteral("http://"))) << url.toStdString();
    EXPECT_TRUE(url.endsWith(QStringLiteral("/users"))) << url.toStdString();
    EXPECT_EQ(runTask(s.getThemeMode()), QStringLiteral("light"));
    EXPECT_EQ(runTask(s.getLanguage()), QStringLiteral("fa"));
    EXPECT_EQ(runTask(s.getRememberMe()), false);
    EXPECT_EQ(runTask(s.getLoginTimestamp()), std::nullopt);
    EXPECT_EQ(runTask(s.hasValidSession()), false);
    EXPECT_EQ(runTask(s.isLoginExpired()), true);
    EXPECT_EQ(runTask(s.getSavedCredentials()), std::nullopt);
}

TEST(SettingsServiceTest, StoredPortIsReplacedByTheApiPort)
{
    Fixture f;
    f.preferences->values.insert(QStringLiteral("mikrotik_port"), 8728);
    const OrderedMap all = runTask(f.settings.getAllSettings());
    EXPECT_EQ(all.keys(), (QStringList{QStringLiteral("host"), QStringLiteral("port"), QStringLiteral("useSsl"),
                                       QStringLiteral("serviceUrl")}));
    EXPECT_EQ(all.value(QStringLiteral("port")).toInt(), 2752);
    EXPECT_EQ(f.preferences->values.value(QStringLiteral("mikrotik_port")).toLongLong(), 2752);

    // Once cached, the port is answered without touching the store.
    f.preferences->writtenKeys.clear();
    f.preferences->failReads = true;
    EXPECT_EQ(runTask(f.settings.getPort()), 2752);
    EXPECT_TRUE(f.preferences->writtenKeys.isEmpty());
}

TEST(SettingsServiceTest, PortIsFixedEvenWhenTheStoreFails)
{
    Fixture f;
    f.preferences->failReads = true;
    f.preferences->failWrites = true;
    EXPECT_EQ(runTask(f.settings.getPort()), 2752);
}

TEST(SettingsServiceTest, LoginValidityCountsWholeDays)
{
    struct Case {
        const char *name;
        qint64 ageMs;
        bool valid;
    };
    const Case cases[] = {
        {"just now", 0, true},
        {"13 days 23 hours", 13 * dayMs + 23 * hourMs, true},
        {"one millisecond short of 14 days", 14 * dayMs - 1, true},
        {"exactly 14 days", 14 * dayMs, false},
        {"30 days", 30 * dayMs, false},
        {"an hour ahead of the clock (set back since)", -hourMs, true},
        {"less than a day ahead", -(dayMs - 1), true},
        {"a whole day ahead: not a past log-in", -dayMs, false},
        {"three days ahead", -3 * dayMs, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.loggedInAgo(c.ageMs);
        EXPECT_EQ(runTask(f.settings.hasValidSession()), c.valid);
        EXPECT_EQ(runTask(f.settings.isLoginExpired()), !c.valid);
    }
}

TEST(SettingsServiceTest, StoredTimestampsThatCannotBeAPastLogInCountAsNone)
{
    // Extreme values whose age does not fit in the arithmetic (undefined behaviour if computed naively).
    for (const qint64 stored : {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min() + 1,
                                std::numeric_limits<qint64>::max()}) {
        SCOPED_TRACE(stored);
        Fixture f;
        f.preferences->values.insert(QStringLiteral("login_timestamp"), stored);
        EXPECT_EQ(runTask(f.settings.hasValidSession()), false);
        EXPECT_EQ(runTask(f.settings.isLoginExpired()), true);
    }
}

TEST(SettingsServiceTest, LoginTimestampIsNowInMilliseconds)
{
    Fixture f;
    f.clock.advance(1234ms);
    runTask(f.settings.setLoginTimestamp());
    EXPECT_EQ(runTask(f.settings.getLoginTimestamp()), f.nowMs());
    EXPECT_TRUE(runTask(f.settings.hasValidSession()));
    runTask(f.settings.clearLoginTimestamp());
    EXPECT_EQ(runTask(f.settings.getLoginTimestamp()), std::nullopt);
}

TEST(SettingsServiceTest, ThemeModeTextAndEnum)
{
    struct Case {
        QString stored;
        ThemeMode mode;
    };
    const Case cases[] = {{QStringLiteral("dark"), ThemeMode::Dark},
                          {QStringLiteral("light"), ThemeMode::Light},
                          {QStringLiteral("system"), ThemeMode::System},
                          {QStringLiteral("blue"), ThemeMode::Light},
                          {QString(), ThemeMode::Light}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        Fixture f;
        f.preferences->values.insert(QStringLiteral("app_theme_mode"), c.stored);
        EXPECT_EQ(runTask(f.settings.getThemeModeEnum()), c.mode);
    }

    const std::pair<ThemeMode, QString> writes[] = {{ThemeMode::System, QStringLiteral("system")},
                                                    {ThemeMode::Dark, QStringLiteral("dark")},
                                                    {ThemeMode::Light, QStringLiteral("light")}};
    for (const auto &[mode, text] : writes) {
        Fixture f;
        runTask(f.settings.setThemeModeEnum(mode));
        EXPECT_EQ(f.preferences->values.value(QStringLiteral("app_theme_mode")).toString(), text);
    }
}

TEST(SettingsServiceTest, SetterKeepsTheNewValueInItsCacheWhenTheStoreFails)
{
    Fixture f;
    f.preferences->failWrites = true;
    runTask(f.settings.setHost(QStringLiteral("10.0.0.1")));
    runTask(f.settings.setLanguage(QStringLiteral("en")));
    runTask(f.settings.setServiceUrl(QStringLiteral("http://portal.example/users")));
    runTask(f.settings.setRememberMe(true)); // not cached: silently lost
    runTask(f.settings.setLoginTimestamp());
    runTask(f.settings.clearLoginTimestamp());
    f.preferences->failReads = true;
    EXPECT_EQ(runTask(f.settings.getHost()), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(runTask(f.settings.getLanguage()), QStringLiteral("en"));
    EXPECT_EQ(runTask(f.settings.getServiceUrl()), QStringLiteral("http://portal.example/users"));
    EXPECT_EQ(runTask(f.settings.getRememberMe()), false);
}

TEST(SettingsServiceTest, FailingOrMistypedReadsFallBackToTheDefaults)
{
    {
        Fixture f;
        f.preferences->failReads = true;
        EXPECT_EQ(runTask(f.settings.getHost()), QStringLiteral("192.168.88.1"));
        EXPECT_EQ(runTask(f.settings.getThemeMode()), QStringLiteral("light"));
        EXPECT_EQ(runTask(f.settings.getUseSsl()), false);
        EXPECT_EQ(runTask(f.settings.getLoginTimestamp()), std::nullopt);
        // The default went into the cache: a recovered store is not read again.
        f.preferences->failReads = false;
        f.preferences->values.insert(QStringLiteral("mikrotik_host"), QStringLiteral("10.1.1.1"));
        EXPECT_EQ(runTask(f.settings.getHost()), QStringLiteral("192.168.88.1"));
    }
    {
        Fixture f;
        f.preferences->values.insert(QStringLiteral("mikrotik_use_ssl"), QStringLiteral("maybe"));
        f.preferences->values.insert(QStringLiteral("remember_me"), 42);
        f.preferences->values.insert(QStringLiteral("login_timestamp"), QStringLiteral("yesterday"));
        f.preferences->values.insert(QStringLiteral("app_language"), 7);
        EXPECT_EQ(runTask(f.settings.getUseSsl()), false);
        EXPECT_EQ(runTask(f.settings.getRememberMe()), false);
        EXPECT_EQ(runTask(f.settings.getLoginTimestamp()), std::nullopt);
        EXPECT_EQ(runTask(f.settings.getLanguage()), QStringLiteral("fa"));
    }
}

TEST(SettingsServiceTest, CredentialsNeedBothEntriesAndPassFailuresOn)
{
    Fixture f;
    runTask(f.settings.saveCredentials(QStringLiteral("admin"), QStringLiteral("s3cret")));
    EXPECT_EQ(f.credentials->operations,
              (QStringList{QStringLiteral("write secure_username"), QStringLiteral("write secure_password")}));
    EXPECT_EQ(runTask(f.settings.getSavedCredentials()),
              (SavedCredentials{QStringLiteral("admin"), QStringLiteral("s3cret")}));

    f.credentials->values.remove(QStringLiteral("secure_password"));
    EXPECT_EQ(runTask(f.settings.getSavedCredentials()), std::nullopt);

    f.credentials->operations.clear();
    runTask(f.settings.clearCredentials());
    EXPECT_EQ(f.credentials->operations,
              (QStringList{QStringLiteral("remove secure_username"), QStringLiteral("remove secure_password")}));
    EXPECT_TRUE(f.credentials->values.isEmpty());

    f.credentials->fail = true;
    EXPECT_THROW(runTask(f.settings.saveCredentials(QStringLiteral("a"), QStringLiteral("b"))), AppError);
    EXPECT_THROW(runTask(f.settings.getSavedCredentials()), AppError);
    EXPECT_THROW(runTask(f.settings.clearCredentials()), AppError);
}

TEST(SettingsServiceTest, ValuesWrittenToTheFileAreReadBackByANewInstance)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nested/settings.ini"));
    auto credentials = std::make_shared<MemoryCredentialStore>();
    ManualClock clock;
    {
        SettingsService writer(std::make_shared<QSettingsPreferencesStore>(path), credentials, clock);
        runTask(writer.setHost(QStringLiteral("10.20.30.1")));
        runTask(writer.setServiceUrl(QStringLiteral("http://portal.example:8080/users?a=1,2")));
        runTask(writer.setThemeModeEnum(ThemeMode::Dark));
        runTask(writer.setLanguage(QStringLiteral("en")));
        runTask(writer.setRememberMe(true));
        runTask(writer.setLoginTimestamp());
    }
    SettingsService reader(std::make_shared<QSettingsPreferencesStore>(path), credentials, clock);
    EXPECT_EQ(runTask(reader.getHost()), QStringLiteral("10.20.30.1"));
    EXPECT_EQ(runTask(reader.getServiceUrl()), QStringLiteral("http://portal.example:8080/users?a=1,2"));
    EXPECT_EQ(runTask(reader.getThemeModeEnum()), ThemeMode::Dark);
    EXPECT_EQ(runTask(reader.getLanguage()), QStringLiteral("en"));
    EXPECT_EQ(runTask(reader.getRememberMe()), true);
    EXPECT_EQ(runTask(reader.getLoginTimestamp()), clock.now().toMSecsSinceEpoch());
    EXPECT_EQ(runTask(reader.hasValidSession()), true);
    runTask(reader.clearLoginTimestamp());
    EXPECT_EQ(runTask(reader.getLoginTimestamp()), std::nullopt);
}

TEST(SettingsServiceTest, MistypedOrUnwritableFileFallsBackToTheDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettings raw(path, QSettings::IniFormat);
        raw.setValue(QStringLiteral("mikrotik_port"), QStringLiteral("eighty"));
        raw.setValue(QStringLiteral("mikrotik_use_ssl"), QStringLiteral("sometimes"));
        raw.setValue(QStringLiteral("mikrotik_host"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    }
    ManualClock clock;
    auto store = std::make_shared<QSettingsPreferencesStore>(path);
    SettingsService settings(store, std::make_shared<MemoryCredentialStore>(), clock);
    EXPECT_EQ(runTask(settings.getUseSsl()), false);
    EXPECT_EQ(runTask(settings.getHost()), QStringLiteral("192.168.88.1"));
    EXPECT_EQ(runTask(settings.getPort()), 2752);
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value(QStringLiteral("mikrotik_port")).toString(),
              QStringLiteral("2752"));

    // A store whose folder cannot be created reports the failure; the service keeps its cached value.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto unwritable = std::make_shared<QSettingsPreferencesStore>(dir.filePath(QStringLiteral("file/settings.ini")));
    EXPECT_THROW(runTask(unwritable->setString(QStringLiteral("k"), QStringLiteral("v"))), AppError);
    SettingsService blocked(unwritable, std::make_shared<MemoryCredentialStore>(), clock);
    runTask(blocked.setLanguage(QStringLiteral("en")));
    EXPECT_EQ(runTask(blocked.getLanguage()), QStringLiteral("en"));
}

TEST(SettingsServiceTest, ADamagedFileIsKeptAsideBeforeItIsWrittenAnew)
{
    // QSettings writes a file it read only in part anew from that part; the store keeps the whole file first,
    // even when an earlier reader in this process already met the damage.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const QByteArray damaged = "[General\nmikrotik_host=10.0.0.9\nbanned_device_fingerprints=\"[{}]\"\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    ManualClock clock;
    auto store = std::make_shared<QSettingsPreferencesStore>(path);
    SettingsService settings(store, std::make_shared<MemoryCredentialStore>(), clock);
    EXPECT_EQ(runTask(settings.getHost()), QStringLiteral("192.168.88.1"));
    runTask(settings.setLanguage(QStringLiteral("en")));
    runTask(settings.setThemeModeEnum(ThemeMode::Dark));

    QFile kept(path + QStringLiteral(".damaged"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".damaged-2"))) << "kept once, not at every write";
    SettingsService reader(std::make_shared<QSettingsPreferencesStore>(path), std::make_shared<MemoryCredentialStore>(),
                           clock);
    EXPECT_EQ(runTask(reader.getLanguage()), QStringLiteral("en"));
    EXPECT_EQ(runTask(reader.getThemeModeEnum()), ThemeMode::Dark);
}
