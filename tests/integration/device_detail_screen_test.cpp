// The device screen on the simulated router: the speed limit read through the cache and the router, the
// actions (limit, ban, unban, rename) with their successes, refusals and failures as the screen shows them,
// and the screen's life: the pin of its traffic, a return to the foreground, and nothing more once it closed.

#include "app_fixture.h"
#include "screens/device_detail_screen.h"
#include "utils/app_localizations.h"
#include "utils/current_device_policy.h"

#include <QVariantMap>

using namespace std::chrono_literals;

namespace {

struct Message {
    QString text;
    int tone;
    int durationMs;
    bool operator==(const Message &) const = default;
};

void PrintTo(const Message &message, std::ostream *out)
{
    static const char *const tones[] = {"info", "error", "warning"};
    *out << '{' << message.text.toStdString() << ", " << tones[message.tone] << ", " << message.durationMs << '}';
}

constexpr int info = AppNavigator::Info;
constexpr int error = AppNavigator::Error;
constexpr int warning = AppNavigator::Warning;

const QString phone = QStringLiteral("192.168.88.20");   // dynamic lease: waits for approval
const QString desktop = QStringLiteral("192.168.88.21"); // static lease
const QString leaseSet = QStringLiteral("/ip/dhcp-server/lease/set");
const QString leasePrint = QStringLiteral("/ip/dhcp-server/lease/print");

struct DeviceDetailScreenTest : AppFixture {
    QList<Message> messages;
    // Short limits, so a test can let the screen give up before the client list's own limits.
    // (Shorter than the router commands' own, too: a lease change gives up after 4 seconds.)
    DeviceDetailScreen::Limits quickLimits{3'000ms, 2'000ms, 2'000ms};

    DeviceDetailScreenTest()
    {
        QObject::connect(&navigator(), &AppNavigator::messageShown,
                         [this](const QString &text, int tone, int durationMs) {
                             messages.append({text, tone, durationMs});
                         });
        // A plain screen below, to which the device screen returns.
        navigator().registerRoute(QStringLiteral("/below"),
                                  [this](const QVariantMap &) { return new ScreenController(navigator(), QUrl()); });
        navigator().registerRoute(QStringLiteral("/device-detail-quick"), [this](const QVariantMap &arguments) {
            auto *screen =
                new DeviceDetailScreen(navigator(), {clients(), manager, preferences, lifecycle, clock, quickLimits},
                                       DeviceDetailScreen::argumentsFromRoute(arguments));
            screen->start();
            return screen;
        });
    }

    ClientsProvider &clients() { return app.clientsProvider(); }
    const AppLocalizations &texts() const { return app.texts().localizations(); }

    // Two devices on the router and the client list loaded, as the home screen leaves it.
    void loadDevices(const char *desktopLimit = nullptr)
    {
        seedDevices();
        setLeaseLimit(desktop, desktopLimit);
        storeLogin();
        connectManager();
        runTask(clients().initialize());
        ASSERT_TRUE(clients().deviceListReady());
        navigator().replaceNamed(QStringLiteral("/below"));
    }

    // The lease's rate-limit on the router; none removes it.
    void setLeaseLimit(const QString &ip, const char *limit)
    {
        std::optional<quint32> id;
        for (const SimItem &item : table(leasePath).items()) {
            if (simPropertyOf(item, "address") == ip.toUtf8()) {
                id = item.id;
            }
        }
        ASSERT_TRUE(id.has_value());
        if (limit) {
            table(leasePath).setProperty(*id, QStringLiteral("rate-limit"), QString::fromLatin1(limit));
        } else {
            table(leasePath).removeProperty(*id, QStringLiteral("rate-limit"));
        }
    }

    // The load's background steps run to their end; the PC's own lease is looked up (and not found) there.
    void finishBackgroundLoad()
    {
        ASSERT_TRUE(spinUntil([&] { return clients().secondaryDataLoaded(); }));
        clock.advance(ClientsProvider::backgroundPollInterval);
        ASSERT_TRUE(spinUntil(
            [&] { return !log.linesStartingWith(QStringLiteral("[PROGRESSIVE_LOAD] auto-static failed")).isEmpty(); }));
        ManualClock::drain();
    }

    ClientInfo device(const QString &ip)
    {
        const ClientInfo *found = CurrentDevicePolicy::findClientByIp(clients().clients(), ip);
        EXPECT_NE(found, nullptr) << "no device " << ip.toStdString();
        return found ? *found : ClientInfo{};
    }

    // Opens the screen as the home screen does, and waits for its start-up after the first frame.
    DeviceDetailScreen *openDevice(const ClientInfo &client, bool isCurrentDevice = false, bool isBanned = false,
                                   const QString &route = QStringLiteral("/device-detail"))
    {
        result = navigator().push(route, {{QStringLiteral("device"), client.toMap().toVariantMap()},
                                          {QStringLiteral("isCurrentDevice"), isCurrentDevice},
                                          {QStringLiteral("isBanned"), isBanned}});
        auto *screen = current<DeviceDetailScreen>();
        EXPECT_NE(screen, nullptr);
        if (screen) {
            runTask(screen->ready());
        }
        return screen;
    }

    // Waits past the first read of the limit (500 ms after the start for another device).
    void waitForLoad(DeviceDetailScreen *screen)
    {
        clock.advance(500ms);
        ASSERT_TRUE(spinUntil([&] { return !screen->isSpeedLoading() && !log.linesStartingWith(readLine).isEmpty(); }));
        ManualClock::drain();
    }

    // Reads of one lease by its address, as the screen's limit read sends them.
    qsizetype leaseReads(const QString &ip) const
    {
        qsizetype count = 0;
        for (const auto &sentence : router.sim.received()) {
            count += sentence.words.value(0) == leasePrint && sentence.words.contains(QStringLiteral("?=address=") + ip)
                         ? 1
                         : 0;
        }
        return count;
    }

    qsizetype sent(const QString &command) const
    {
        qsizetype count = 0;
        for (const auto &sentence : router.sim.received()) {
            count += sentence.words.value(0) == command ? 1 : 0;
        }
        return count;
    }

    QString leaseValue(const QString &ip, const char *property)
    {
        for (const SimItem &item : table(leasePath).items()) {
            if (simPropertyOf(item, "address") == ip.toUtf8()) {
                return QString::fromUtf8(simPropertyOf(item, property).value_or(QByteArray()));
            }
        }
        return {};
    }

    std::optional<QString> cached(const QString &ip) const
    {
        const QVariant value = preferences->values.value(QStringLiteral("speed_limit_") + ip);
        return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    }

    // The busy flag's values from now on, as the view sees them change.
    const QList<bool> &busyStates(DeviceDetailScreen *screen)
    {
        _busyStates.clear();
        _busyWatch = QObject::connect(screen, &DeviceDetailScreen::flagsChanged, screen, [this, screen] {
            if (_busyStates.isEmpty() || _busyStates.last() != screen->isBusy()) {
                _busyStates.append(screen->isBusy());
            }
        });
        return _busyStates;
    }

    QString errorLabel() const { return texts().text(u"error") + QStringLiteral(": "); }

    static inline const QString readLine = QStringLiteral("🔧 [LOAD_SPEED] در حال بارگذاری سرعت برای IP: ");
    Completion<QVariant> result;

    // The screens end with the application root, after this fixture's own members.
    ~DeviceDetailScreenTest() override { QObject::disconnect(_busyWatch); }

private:
    QList<bool> _busyStates;
    QMetaObject::Connection _busyWatch;
};

// ---- opening and the speed limit ----

TEST_F(DeviceDetailScreenTest, OpensWithTheCachedLimitThenTheRoutersAndPinsTheTraffic)
{
    loadDevices("20M/10M");
    preferences->values.insert(QStringLiteral("speed_limit_") + desktop, QStringLiteral("10M/5M"));
    preferences->values.insert(QStringLiteral("speed_source_") + desktop, QStringLiteral("queue"));

    DeviceDetailScreen *screen = openDevice(device(desktop));
    ASSERT_NE(screen, nullptr);
    const QString rule(59, QChar(0x2550));
    EXPECT_EQ(log.lines().mid(log.lines().indexOf(rule), 7),
              (QStringList{rule, QStringLiteral("📱 [DEVICE_DETAIL] صفحه جزئیات دستگاه باز شد"),
                           QStringLiteral("📱 [DEVICE_DETAIL] IP: 192.168.88.21"),
                           QStringLiteral("📱 [DEVICE_DETAIL] MAC: 3C:6A:A7:41:9E:02"),
                           QStringLiteral("📱 [DEVICE_DETAIL] نام: Desktop"),
                           QStringLiteral("📱 [DEVICE_DETAIL] مسدود شده: false"), rule}));
    EXPECT_EQ(clients().pinnedTrafficIps(), QStringList{desktop});
    EXPECT_EQ(screen->title(), QStringLiteral("Desktop"));
    EXPECT_EQ(screen->nameText(), QStringLiteral("Desktop"));
    EXPECT_FALSE(screen->isPendingApproval());

    // The cached limit shows at once; the router is asked only after half a second.
    ASSERT_TRUE(spinUntil([&] { return screen->speedLimit() == QLatin1String("10M/5M"); }));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [LOAD_SPEED_CACHE] سرعت از cache بارگذاری شد: 10M/5M")));
    EXPECT_TRUE(screen->showSpeedRow());
    EXPECT_EQ(screen->uploadLimit(), QStringLiteral("10M"));
    EXPECT_EQ(screen->downloadLimit(), QStringLiteral("5M"));
    EXPECT_TRUE(log.linesStartingWith(readLine).isEmpty());

    waitForLoad(screen);
    EXPECT_EQ(log.linesStartingWith(readLine), QStringList{readLine + desktop});
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [LOAD_SPEED] سرعت از RouterOS دریافت شد: 20M/10M")));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ [SAVE_SPEED_CACHE] سرعت در cache ذخیره شد: 20M/10M")));
    EXPECT_EQ(screen->speedLimit(), QStringLiteral("20M/10M"));
    EXPECT_EQ(cached(desktop), QStringLiteral("20M/10M"));
    EXPECT_FALSE(preferences->values.contains(QStringLiteral("speed_source_") + desktop));
    for (const char *other : {"speed_policy_label_", "speed_policy_kind_", "speed_source_"}) {
        EXPECT_TRUE(preferences->writtenKeys.contains(QString::fromLatin1(other) + desktop)) << other;
    }

    // Closed by the user: nothing handed back, the pin lifted, the screen cancelled.
    navigator().pop();
    EXPECT_TRUE(result.isDone());
    EXPECT_FALSE(result.result().isValid());
    EXPECT_TRUE(screen->isCancelled());
    clock.advance(ClientsProvider::trafficViewportSyncDelay);
    ManualClock::drain();
    EXPECT_EQ(clients().pinnedTrafficIps(), QStringList{});
}

// FastTrack on the router takes fast-tracked traffic past the lease's rate limit: the speed section says so as soon
// as the router information (read by the load) tells it.
TEST_F(DeviceDetailScreenTest, TheSpeedSectionWarnsOfFastTrack)
{
    table(QStringLiteral("/ip/firewall/filter"))
        .insert(simRow({{"chain", "forward"},
                        {"action", "fasttrack-connection"},
                        {"connection-state", "established,related"}}));
    loadDevices("20M/10M");
    DeviceDetailScreen *screen = openDevice(device(desktop));
    ASSERT_NE(screen, nullptr);
    finishBackgroundLoad();
    EXPECT_TRUE(screen->fastTrackWarning());

    // The information goes with the log-in, and the warning with it.
    manager.disconnect();
    EXPECT_FALSE(screen->fastTrackWarning());
}

TEST_F(DeviceDetailScreenTest, TheCurrentDeviceWaitsTwoSecondsBeforeTheRouterIsAsked)
{
    loadDevices();
    DeviceDetailScreen *screen = openDevice(device(desktop), true);
    ASSERT_NE(screen, nullptr);
    clock.advance(1'999ms);
    ManualClock::drain();
    EXPECT_TRUE(log.linesStartingWith(readLine).isEmpty());
    clock.advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return !log.linesStartingWith(readLine).isEmpty(); }));
}

TEST_F(DeviceDetailScreenTest, InvalidCachedLimitsAreDroppedAndTheRouterDecides)
{
    struct Case {
        const char *cachedValue;
        const char *routerLimit; // none: the lease has no limit
        QString shown;           // after the router's answer
        std::optional<QString> cachedAfter;
        bool invalid;
    };
    const QList<Case> cases{
        {"0/0", "4M/2M", QStringLiteral("4M/2M"), QStringLiteral("4M/2M"), true},
        {"10M/0M", nullptr, QString(), std::nullopt, true},
        {"5M", nullptr, QString(), std::nullopt, true},
        // A router without a limit clears a valid cached one.
        {"10M/5M", nullptr, QString(), std::nullopt, false},
    };
    loadDevices();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cachedValue);
        setLeaseLimit(desktop, c.routerLimit);
        preferences->values.insert(QStringLiteral("speed_limit_") + desktop, QString::fromLatin1(c.cachedValue));
        log.clear();
        DeviceDetailScreen *screen = openDevice(device(desktop));
        ASSERT_NE(screen, nullptr);
        waitForLoad(screen);
        EXPECT_EQ(log.contains(QStringLiteral("⚠️ [LOAD_SPEED_CACHE] مقدار cache نامعتبر است (نادیده گرفته "
                                              "شد): ") +
                               QString::fromLatin1(c.cachedValue)),
                  c.invalid);
        EXPECT_EQ(screen->speedLimit(), c.shown);
        EXPECT_EQ(screen->showSpeedRow(), !c.shown.isEmpty());
        EXPECT_EQ(cached(desktop), c.cachedAfter);
        navigator().pop();
    }
}

TEST_F(DeviceDetailScreenTest, AReadThatTakesTooLongKeepsTheCachedLimit)
{
    loadDevices("20M/10M");
    finishBackgroundLoad();
    preferences->values.insert(QStringLiteral("speed_limit_") + desktop, QStringLiteral("10M/5M"));
    router.sim.addFault(SimFault::neverAnswer(leasePrint));
    DeviceDetailScreen *screen = openDevice(device(desktop), false, false, QStringLiteral("/device-detail-quick"));
    ASSERT_NE(screen, nullptr);
    clock.advance(500ms);
    ASSERT_TRUE(spinUntil([&] { return leaseReads(desktop) > 0 && screen->isSpeedLoading(); }));
    clock.advance(quickLimits.speedRead);
    ASSERT_TRUE(spinUntil([&] { return !screen->isSpeedLoading(); }));
    EXPECT_TRUE(log.contains(
        QStringLiteral("⚠️ [LOAD_SPEED] Timeout در بارگذاری سرعت برای IP: ") + desktop));
    EXPECT_TRUE(log.contains(QStringLiteral(
        "⚠️ [LOAD_SPEED] Timeout در بارگذاری سرعت - استفاده از cache: 10M/5M")));
    EXPECT_EQ(screen->speedLimit(), QStringLiteral("10M/5M"));
    EXPECT_EQ(cached(desktop), QStringLiteral("10M/5M"));
    EXPECT_EQ(messages, (QList<Message>{})); // a read never speaks to the user
}

TEST_F(DeviceDetailScreenTest, ABannedDeviceShowsOnlyItsUnbanAndReadsNoLimit)
{
    loadDevices("20M/10M");
    preferences->values.insert(QStringLiteral("speed_limit_") + desktop, QStringLiteral("10M/5M"));
    DeviceDetailScreen *screen = openDevice(device(desktop), false, true);
    ASSERT_NE(screen, nullptr);
    clock.advance(3'000ms);
    ManualClock::drain();
    EXPECT_EQ(leaseReads(desktop), 0);
    EXPECT_EQ(screen->speedLimit(), QString());
    EXPECT_FALSE(screen->showSpeedRow());
    EXPECT_FALSE(screen->showNameEditor());
    EXPECT_FALSE(screen->showLiveTraffic());
    EXPECT_FALSE(screen->isPendingApproval());
    EXPECT_EQ(cached(desktop), QStringLiteral("10M/5M"));
    EXPECT_EQ(clients().pinnedTrafficIps(), QStringList{});

    // The actions of a connected device do nothing.
    runTask(screen->setSpeedLimit());
    EXPECT_FALSE(screen->speedSheetOpen());
    runTask(screen->banDevice());
    EXPECT_FALSE(screen->banDialogOpen());
    screen->setNameText(QStringLiteral("Other"));
    runTask(screen->saveLeaseDisplayName());
    EXPECT_EQ(sent(leaseSet), 0);
}

TEST_F(DeviceDetailScreenTest, ADeviceWithoutAnAddressIsShownButNotManaged)
{
    loadDevices();
    ClientInfo client;
    client.type = QStringLiteral("wireless");
    client.macAddress = QStringLiteral("AA:BB:CC:00:11:22");
    client.ipAddress = QStringLiteral("0.0.0.0");
    DeviceDetailScreen *screen = openDevice(client);
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->hasValidIp());
    EXPECT_FALSE(screen->showNameEditor());
    EXPECT_EQ(screen->typeIcon(), QStringLiteral("wifi"));
    EXPECT_EQ(screen->title(), texts().text(u"device") + QStringLiteral(" 0.0.0.0"));
}

// ---- setting and removing the limit ----

TEST_F(DeviceDetailScreenTest, TheSheetChecksBothNumbersAndTheLimitIsSetAndCached)
{
    loadDevices("1.5k/512K");
    DeviceDetailScreen *screen = openDevice(device(desktop));
    ASSERT_NE(screen, nullptr);
    waitForLoad(screen);
    ASSERT_EQ(screen->speedLimit(), QStringLiteral("1.5K/512K"));

    const Completion<void> flow = startTask(screen->setSpeedLimit());
    ASSERT_TRUE(screen->speedSheetOpen());
    EXPECT_EQ(screen->sheetUploadNumber(), QStringLiteral("1.5"));
    EXPECT_EQ(screen->sheetUploadUnit(), QStringLiteral("K"));
    EXPECT_EQ(screen->sheetDownloadNumber(), QStringLiteral("512"));
    EXPECT_EQ(screen->sheetDownloadUnit(), QStringLiteral("K"));

    EXPECT_FALSE(
        screen->submitSpeedSheet(QStringLiteral("0"), QStringLiteral("M"), QStringLiteral("abc"), QStringLiteral("M")));
    EXPECT_EQ(screen->sheetUploadError(), QStringLiteral("عدد معتبر وارد کنید"));
    EXPECT_EQ(screen->sheetDownloadError(), QStringLiteral("عدد معتبر وارد کنید"));
    EXPECT_FALSE(screen->submitSpeedSheet(QStringLiteral("10"), QStringLiteral("M"), QString(), QStringLiteral("M")));
    EXPECT_EQ(screen->sheetUploadError(), QString());
    EXPECT_TRUE(screen->speedSheetOpen());
    EXPECT_EQ(sent(leaseSet), 0);

    const QList<bool> &busy = busyStates(screen);
    EXPECT_TRUE(screen->submitSpeedSheet(QStringLiteral(" 10 "), QStringLiteral("M"), QStringLiteral("5"),
                                         QStringLiteral("K")));
    EXPECT_FALSE(screen->speedSheetOpen());
    runTask(flow);
    EXPECT_EQ(busy, (QList<bool>{true, false}));
    EXPECT_EQ(messages,
              (QList<Message>{{texts().speedSetSuccessfullyWithSpeed(QStringLiteral("10M/5K")), info, 2000}}));
    EXPECT_EQ(screen->speedLimit(), QStringLiteral("10M/5K"));
    EXPECT_EQ(leaseValue(desktop, "rate-limit"), QStringLiteral("10M/5K"));
    EXPECT_EQ(cached(desktop), QStringLiteral("10M/5K"));

    // The router is read again shortly after.
    const qsizetype reads = log.linesStartingWith(readLine).size();
    clock.advance(DeviceDetailScreen::reloadAfterSet);
    ASSERT_TRUE(spinUntil([&] { return log.linesStartingWith(readLine).size() == reads + 1; }));
}

TEST_F(DeviceDetailScreenTest, ARefusedLimitIsReportedAndNothingChanges)
{
    loadDevices("2M/1M");
    DeviceDetailScreen *screen = openDevice(device(desktop));
    ASSERT_NE(screen, nullptr);
    waitForLoad(screen);
    router.sim.addFault(SimFault::trap(QStringLiteral("failure: not allowed"), leaseSet));
    const Completion<void> flow = startTask(screen->setSpeedLimit());
    ASSERT_TRUE(
        screen->submitSpeedSheet(QStringLiteral("8"), QStringLiteral("M"), QStringLiteral("4"), QStringLiteral("M")));
    runTask(flow);
    ASSERT_TRUE(clients().errorMessage().has_value());
    EXPECT_EQ(messages, (QList<Message>{{errorLabel() + texts().localizeServiceError(*clients().errorMessage()), error,
                                         DeviceDetailScreen::messageMs}}));
    EXPECT_EQ(screen->speedLimit(), QStringLiteral("2M/1M"));
    EXPECT_EQ(leaseValue(desktop, "rate-limit"), QStringLiteral("2M/1M"));
    EXPECT_EQ(cached(desktop), QStringLiteral("2M/1M"));
    EXPECT_FALSE(screen->isBusy());
}

TEST_F(DeviceDetailScreenTest, ASlowLimitShowsTheTimeoutThenTheFailure)
{
    loadDevices();
    DeviceDetailScreen *screen = openDevice(device(desktop), false, false, QStringLiteral("/device-detail-quick"));
    ASSERT_NE(screen, nullptr);
    waitForLoad(screen);
    router.sim.addFault(SimFault::neverAnswer(leaseSet));
    const Completion<void> flow = startTask(screen->setSpeedLimit());
    ASSERT_TRUE(
        screen->submitSpeedSheet(QStringLiteral("8"), QStringLiteral("M"), QStringLiteral("4"), QStringLiteral("M")));
    ASSERT_TRUE(spinUntil([&] { return sent(leaseSet) == 1; }));
    clock.advance(quickLimits.speedSet);
    runTask(flow);
    const QString failure = clients().errorMessage().value_or(texts().text(u"errorSettingSpeed"));
    EXPECT_EQ(messages, (QList<Message>{{texts().text(u"speedSetTimeout"), warning, DeviceDetailScreen::messageMs},
                                        {errorLabel() + texts().localizeServiceError(failure), error,
                                         DeviceDetailScreen::messageMs}}));
    EXPECT_EQ(screen->speedLimit(), QString());
    EXPECT_FALSE(screen->isBusy());
}

TEST_F(DeviceDetailScreenTest, TheLimitIsRemovedFromTheButtonOrTheSheet)
{
    loadDevices();
    for (const bool fromSheet : {false, true}) {
        SCOPED_TRACE(fromSheet ? "sheet" : "button");
        messages.clear();
        setLeaseLimit(desktop, "6M/3M");
        DeviceDetailScreen *screen = openDevice(device(desktop));
        ASSERT_NE(screen, nullptr);
        waitForLoad(screen);
        ASSERT_EQ(cached(desktop), QStringLiteral("6M/3M"));
        if (fromSheet) {
            const Completion<void> flow = startTask(screen->setSpeedLimit());
            screen->deleteFromSpeedSheet();
            runTask(flow);
        } else {
            runTask(screen->removeSpeedLimit());
        }
        EXPECT_EQ(messages, (QList<Message>{{QStringLiteral("سرعت اختصاصی حذف شد"), info, 4000}}));
        EXPECT_EQ(screen->speedLimit(), QString());
        EXPECT_FALSE(screen->showSpeedRow());
        EXPECT_EQ(leaseValue(desktop, "rate-limit"), QString());
        EXPECT_EQ(cached(desktop), std::nullopt);
        EXPECT_FALSE(screen->isBusy());
        navigator().pop();
    }
}

TEST_F(DeviceDetailScreenTest, AFailedRemovalSaysWhyAndKeepsTheLimit)
{
    loadDevices("6M/3M");
    DeviceDetailScreen *screen = openDevice(device(desktop));
    ASSERT_NE(screen, nullptr);
    waitForLoad(screen);
    router.sim.addFault(SimFault::trap(QStringLiteral("failure: busy"), leaseSet));
    runTask(screen->removeSpeedLimit());
    ASSERT_TRUE(clients().errorMessage().has_value());
    EXPECT_TRUE(clients().errorMessage()->startsWith(QStringLiteral("خطا در حذف سرعت: ")));
    EXPECT_EQ(messages, (QList<Message>{{*clients().errorMessage(), error, DeviceDetailScreen::messageMs}}));
    EXPECT_EQ(screen->speedLimit(), QStringLiteral("6M/3M"));
    EXPECT_EQ(cached(desktop), QStringLiteral("6M/3M"));
}

// ---- ban and unban ----

TEST_F(DeviceDetailScreenTest, AConfirmedBanClosesTheScreenWithTheBannedResult)
{
    loadDevices();
    DeviceDetailScreen *screen = openDevice(device(desktop));
    ASSERT_NE(screen, nullptr);

    // Cancelled first: nothing happens.
    Completion<void> flow = startTask(screen->banDevice());
    ASSERT_TRUE(screen->banDialogOpen());
    EXPECT_EQ(screen->banConfirmText(), texts().banDeviceConfirmWithIP(desktop));
    screen->answerBan(false);
    runTask(flow);
    EXPECT_FALSE(result.isDone());

    flow = startTask(screen->banDevice());
    screen->answerBan(true);
    runTask(flow);
    ASSERT_TRUE(result.isDone());
    EXPECT_EQ(result.result(), QVariant(QVariantMap{{QStringLiteral("action"), QStringLiteral("banned")}}));
    EXPECT_EQ(navigator().currentRoute(), QStringLiteral("/below"));
    EXPECT_EQ(messages, (QList<Message>{}));
    EXPECT_EQ(clients().bannedClients().size(), 1);
}

TEST_F(DeviceDetailScreenTest, TheCurrentDeviceIsNeverBanned)
{
    // Known to the screen: refused before any question.
    loadDevices();
    DeviceDetailScreen *screen = openDevice(device(desktop), true);
    ASSERT_NE(screen, nullptr);
    runTask(screen->banDevice());
    EXPECT_FALSE(screen->banDialogOpen());
    EXPECT_EQ(messages,
              (QList<Message>{{texts().text(u"cannotBanCurrentDevice"), error, DeviceDetailScreen::messageMs}}));
    navigator().pop();

    // Known only to the client list (the PC's own address): refused there, and the screen stays.
    messages.clear();
    ClientInfo pc = device(desktop);
    pc.ipAddress = FakeHostNetwork::pcAddress;
    pc.macAddress.reset();
    screen = openDevice(pc);
    ASSERT_NE(screen, nullptr);
    const Completion<void> flow = startTask(screen->banDevice());
    screen->answerBan(true);
    runTask(flow);
    EXPECT_FALSE(result.isDone());
    EXPECT_EQ(messages, (QList<Message>{{errorLabel() + QStringLiteral("امکان مسدود کردن دستگاه فعلی وجود ندارد."),
                                         error, DeviceDetailScreen::messageMs}}));
    EXPECT_TRUE(clients().bannedClients().isEmpty());
}

TEST_F(DeviceDetailScreenTest, AnUnbanClosesTheScreenWithTrueOrSaysWhyItFailed)
{
    loadDevices();
    const ClientInfo banned = device(desktop);
    ASSERT_TRUE(runTask(clients().banClientFast(banned.hostName, desktop, banned.macAddress, banned.ssid)));
    ASSERT_TRUE(spinUntil([&] { return !clients().userOperationInProgress(); }));
    ManualClock::drain();

    // A failed unban: the message, and the screen stays.
    router.sim.addFault(
        SimFault::trap(QStringLiteral("failure: busy"), QStringLiteral("/ip/firewall/raw/remove"), SimFault::always));
    DeviceDetailScreen *screen = openDevice(banned, false, true);
    ASSERT_NE(screen, nullptr);
    Completion<void> flow = startTask(screen->unbanDevice());
    ASSERT_TRUE(screen->unbanDialogOpen());
    EXPECT_EQ(screen->unbanConfirmText(), texts().unbanDeviceConfirmTextWithIP(desktop));
    const QList<bool> &busy = busyStates(screen);
    screen->answerUnban(true);
    runTask(flow, 30s);
    EXPECT_EQ(busy, (QList<bool>{true, false}));
    EXPECT_FALSE(result.isDone());
    ASSERT_TRUE(clients().errorMessage().has_value());
    EXPECT_EQ(messages,
              (QList<Message>{{errorLabel() + *clients().errorMessage(), error, DeviceDetailScreen::messageMs}}));

    router.sim.clearFaults();
    flow = startTask(screen->unbanDevice());
    screen->answerUnban(true);
    runTask(flow, 30s);
    ASSERT_TRUE(result.isDone());
    EXPECT_EQ(result.result(), QVariant(true));
}

// ---- renaming ----

TEST_F(DeviceDetailScreenTest, ARenameShowsTheStoredNameABlankOneIsRefused)
{
    loadDevices();
    DeviceDetailScreen *screen = openDevice(device(desktop));
    ASSERT_NE(screen, nullptr);

    screen->setNameText(QStringLiteral("   "));
    runTask(screen->saveLeaseDisplayName());
    EXPECT_EQ(messages, (QList<Message>{{texts().text(u"deviceNameRequired"), error, DeviceDetailScreen::messageMs}}));
    EXPECT_EQ(sent(leaseSet), 0);

    messages.clear();
    screen->setNameText(QStringLiteral("  Office PC "));
    runTask(screen->saveLeaseDisplayName());
    EXPECT_EQ(messages, (QList<Message>{{texts().text(u"deviceNameSaved"), info, 2000}}));
    EXPECT_TRUE(screen->displayName().contains(QStringLiteral("Office PC")));
    EXPECT_EQ(screen->nameText(), screen->displayName());
    EXPECT_EQ(screen->title(), screen->displayName());
    EXPECT_FALSE(screen->isNameSaving());

    messages.clear();
    router.sim.addFault(SimFault::trap(QStringLiteral("failure: busy"), leaseSet));
    screen->setNameText(QStringLiteral("Front desk"));
    runTask(screen->saveLeaseDisplayName());
    ASSERT_TRUE(clients().errorMessage().has_value());
    EXPECT_EQ(messages, (QList<Message>{{*clients().errorMessage(), error, DeviceDetailScreen::messageMs}}));
    EXPECT_TRUE(screen->displayName().contains(QStringLiteral("Office PC")));
}

// ---- a device waiting for approval, and the screen's life ----

TEST_F(DeviceDetailScreenTest, ADeviceWaitingForApprovalCannotBeChanged)
{
    loadDevices();
    DeviceDetailScreen *screen = openDevice(device(phone));
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isPendingApproval());
    EXPECT_FALSE(screen->showNameEditor());
    runTask(screen->setSpeedLimit());
    EXPECT_FALSE(screen->speedSheetOpen());
    runTask(screen->banDevice());
    EXPECT_FALSE(screen->banDialogOpen());
    runTask(screen->removeSpeedLimit());
    screen->setNameText(QStringLiteral("Phone"));
    runTask(screen->saveLeaseDisplayName());
    EXPECT_EQ(sent(leaseSet), 0);
    EXPECT_EQ(messages, (QList<Message>{}));
}

TEST_F(DeviceDetailScreenTest, TheForegroundReloadsAndAClosedScreenDoesNothingMore)
{
    loadDevices("6M/3M");
    DeviceDetailScreen *screen = openDevice(device(desktop));
    ASSERT_NE(screen, nullptr);
    waitForLoad(screen);
    lifecycle.setState(AppLifecycleState::Paused);
    lifecycle.setState(AppLifecycleState::Resumed);
    clock.advance(500ms);
    ASSERT_TRUE(spinUntil([&] { return log.linesStartingWith(readLine).size() == 2; }));
    ASSERT_TRUE(spinUntil([&] { return !screen->isSpeedLoading(); }));

    // Popped while a flow waits for its answer: the flow stops and shows nothing.
    const Completion<void> flow = startTask(screen->setSpeedLimit());
    ASSERT_TRUE(screen->speedSheetOpen());
    navigator().pop();
    runTask(flow);
    EXPECT_FALSE(screen->speedSheetOpen());
    lifecycle.setState(AppLifecycleState::Paused);
    lifecycle.setState(AppLifecycleState::Resumed);
    clock.advance(3'000ms);
    ManualClock::drain();
    EXPECT_EQ(log.linesStartingWith(readLine).size(), 2);
    EXPECT_EQ(sent(leaseSet), 0);
    EXPECT_EQ(messages, (QList<Message>{}));
}

} // namespace
