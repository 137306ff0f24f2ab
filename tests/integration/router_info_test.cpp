#include "log_capture.h"
#include "memory_stores.h"
#include "services/mikrotik_service_manager.h"
#include "sim_fixture.h"
#include "sim_scenario.h"
#include "test_peers.h"
#include "utils/wifi_webview_boards.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
const QString resourcePrint = QStringLiteral("/system/resource/print");
const QString routerboardPrint = QStringLiteral("/system/routerboard/print");
const QString identityPrint = QStringLiteral("/system/identity/print");

struct RouterInfoTest : ::testing::Test {
    ManualClock clock;
    SimulatedRouter router{&clock};
    LogCapture log;

    ChannelFactory factory() { return router.channelFactory(clock); }
    MikroTikConnection params() const { return router.connection(); }
    void loadScenario(const QString &name)
    {
        loadSimScenarioFile(router.sim.router(), name);
        router.sim.router().addAccount(
            {SimulatedRouter::user, SimulatedRouter::password, {QStringLiteral("api"), QStringLiteral("read")}});
    }
    std::shared_ptr<MikroTikService> connected()
    {
        auto service = MikroTikService::create(clock, factory());
        EXPECT_TRUE(runTask(service->connect(params())));
        router.sim.clearReceived();
        return service;
    }
    // The commands sent, without the liveness probes that precede each of them.
    QStringList commandsWithoutProbes() const
    {
        QStringList commands;
        for (const auto &sentence : router.sim.received()) {
            if (sentence.words != QStringList{identityPrint}) {
                commands.append(sentence.words.first());
            }
        }
        return commands;
    }
};
} // namespace

TEST_F(RouterInfoTest, OutdoorBoardWithoutWireless)
{
    loadScenario(QStringLiteral("outdoor-lhg5"));
    auto service = connected();
    const OrderedMap info = runTask(service->getRouterInfo());

    EXPECT_EQ(info.keys(), (QStringList{QStringLiteral("uptime"),
                                        QStringLiteral("version"),
                                        QStringLiteral("build-time"),
                                        QStringLiteral("factory-software"),
                                        QStringLiteral("free-memory"),
                                        QStringLiteral("total-memory"),
                                        QStringLiteral("cpu"),
                                        QStringLiteral("cpu-count"),
                                        QStringLiteral("cpu-frequency"),
                                        QStringLiteral("cpu-load"),
                                        QStringLiteral("free-hdd-space"),
                                        QStringLiteral("total-hdd-space"),
                                        QStringLiteral("write-sect-since-reboot"),
                                        QStringLiteral("write-sect-total"),
                                        QStringLiteral("bad-blocks"),
                                        QStringLiteral("architecture-name"),
                                        QStringLiteral("board-name"),
                                        QStringLiteral("model"),
                                        QStringLiteral("platform"),
                                        QStringLiteral("identity"),
                                        QStringLiteral("wireless-features-enabled")}));
    EXPECT_EQ(info.value(QStringLiteral("board-name")).toString(), QStringLiteral("LHG 5"));
    EXPECT_EQ(info.value(QStringLiteral("model")).toString(), QStringLiteral("RBLHG-5nD"));
    EXPECT_EQ(info.value(QStringLiteral("identity")).toString(), QStringLiteral("Roof-Link"));
    EXPECT_EQ(info.value(QStringLiteral("total-memory")).toString(), QStringLiteral("67108864"));
    EXPECT_EQ(info.value(QStringLiteral("wireless-features-enabled")), QVariant(false));

    const QStringList resource = router.sim.received().at(2).words; // after the two probes
    EXPECT_EQ(resource.first(), resourcePrint);
    EXPECT_TRUE(resource.last().startsWith(QStringLiteral("=.proplist=uptime,version,build-time,factory-software,")));
    EXPECT_EQ(commandsWithoutProbes(), (QStringList{resourcePrint, routerboardPrint, identityPrint}));

    router.sim.clearReceived();
    EXPECT_FALSE(runTask(MikroTikServiceTestPeer::supportsWirelessFeatures(*service)));
    EXPECT_TRUE(router.sim.received().isEmpty());
    EXPECT_TRUE(WifiSettingsRouter::isWebViewWifiBoard(info));
    EXPECT_TRUE(
        log.contains(QStringLiteral("[WIFI_SETTINGS] detect board=\"LHG 5\" model=\"RBLHG-5nD\" -> webView=true")));
}

TEST_F(RouterInfoTest, HomeAccessPointAndVirtualRouter)
{
    loadScenario(QStringLiteral("home-ap"));
    auto service = connected();
    const OrderedMap home = runTask(service->getRouterInfo());
    EXPECT_EQ(home.value(QStringLiteral("wireless-features-enabled")), QVariant(true));
    EXPECT_FALSE(WifiSettingsRouter::isWebViewWifiBoard(home));
    EXPECT_TRUE(runTask(MikroTikServiceTestPeer::supportsWirelessFeatures(*service)));

    // A virtual router refuses the routerboard menu: the model is unknown, the board comes from resources.
    SimulatedRouter chr;
    loadSimScenarioFile(chr.sim.router(), QStringLiteral("virtual-chr"));
    chr.sim.router().addAccount(
        {SimulatedRouter::user, SimulatedRouter::password, {QStringLiteral("api"), QStringLiteral("read")}});
    auto virtualService = MikroTikService::create(clock, factory());
    ASSERT_TRUE(runTask(virtualService->connect(chr.connection())));
    const OrderedMap virtualInfo = runTask(virtualService->getRouterInfo());
    EXPECT_EQ(virtualInfo.value(QStringLiteral("model")).toString(), QStringLiteral("Unknown"));
    EXPECT_EQ(virtualInfo.value(QStringLiteral("board-name")).toString(), QStringLiteral("CHR"));
    EXPECT_EQ(virtualInfo.value(QStringLiteral("wireless-features-enabled")), QVariant(true));
}

TEST_F(RouterInfoTest, MissingValuesTakeTheirDefaults)
{
    auto &sim = router.sim.router();
    sim.table(QStringLiteral("/system/resource"))->insert({{QStringLiteral("version"), QStringLiteral("7.16")}});
    sim.setCommandTrap(QStringLiteral("/system/routerboard"), QStringLiteral("no such command prefix"));
    // An identity menu that prints no row at all.
    SimTableDefinition emptyIdentity{QStringLiteral("/system/identity"), {QStringLiteral("name")}, {}, {}, false};
    sim.addTable(emptyIdentity);

    auto service = connected();
    const OrderedMap info = runTask(service->getRouterInfo());
    EXPECT_EQ(info.value(QStringLiteral("version")).toString(), QStringLiteral("7.16"));
    EXPECT_EQ(info.value(QStringLiteral("uptime")).toString(), QStringLiteral("Unknown"));
    EXPECT_EQ(info.value(QStringLiteral("cpu-count")).toString(), QStringLiteral("0"));
    EXPECT_EQ(info.value(QStringLiteral("board-name")).toString(), QStringLiteral("Unknown"));
    EXPECT_EQ(info.value(QStringLiteral("model")).toString(), QStringLiteral("Unknown"));
    EXPECT_EQ(info.value(QStringLiteral("identity")).toString(), QStringLiteral("Unknown"));

    const OrderedMap secondary = runTask(service->getRouterInfoSecondary());
    EXPECT_EQ(secondary.keys(),
              (QStringList{QStringLiteral("uptime"), QStringLiteral("version"), QStringLiteral("build-time"),
                           QStringLiteral("board-name"), QStringLiteral("model"), QStringLiteral("platform"),
                           QStringLiteral("cpu-load"), QStringLiteral("free-memory"), QStringLiteral("total-memory"),
                           QStringLiteral("identity"), QStringLiteral("wireless-features-enabled")}));
}

TEST_F(RouterInfoTest, FailedReadingKeepsTheCachesAndLaterReadingsReplaceThem)
{
    loadScenario(QStringLiteral("home-ap"));
    auto service = connected();
    const OrderedMap first = runTask(service->getRouterInfo());

    router.sim.addFault(SimFault::trap(QStringLiteral("not enough permissions (9)"), resourcePrint));
    const QString failure = failureOf(startTask(service->getRouterInfo()));
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Exception: خطا در دریافت اطلاعات روتر: Exception: خطا در اجرای "
                                                  "دستور MikroTik: /system/resource/print")))
        << failure.toStdString();
    EXPECT_EQ(MikroTikServiceTestPeer::session(*service).routerInfoCache(), first);

    router.sim.router()
        .table(QStringLiteral("/system/routerboard"))
        ->insert({{QStringLiteral("board-name"), QStringLiteral("SXT Lite5")},
                  {QStringLiteral("model"), QStringLiteral("SXT 5nD r2")}});
    const OrderedMap second = runTask(service->getRouterInfo());
    EXPECT_EQ(MikroTikServiceTestPeer::session(*service).routerInfoCache(), second);
    EXPECT_EQ(MikroTikServiceTestPeer::session(*service).wirelessSupported(), false);

    // An empty resource reply is an error of its own.
    router.sim.router().addTable({QStringLiteral("/system/resource"), {QStringLiteral("version")}, {}, {}, false});
    EXPECT_EQ(failureOf(startTask(service->getRouterInfo())),
              QStringLiteral("Exception: خطا در دریافت اطلاعات روتر: Exception: اطلاعات روتر یافت نشد"));
}

TEST_F(RouterInfoTest, WirelessTestDuringProgressiveLoadsAndAfterReconnecting)
{
    loadScenario(QStringLiteral("outdoor-lhg5"));
    auto service = connected();

    // During a progressive load with nothing cached: no reading, no stored answer.
    service->beginProgressiveLoad();
    EXPECT_FALSE(runTask(MikroTikServiceTestPeer::supportsWirelessFeatures(*service)));
    EXPECT_FALSE(MikroTikServiceTestPeer::session(*service).wirelessSupported().has_value());
    EXPECT_TRUE(router.sim.received().isEmpty());
    service->endProgressiveLoad();

    // Outside one: the router information is read once, then the answer is cached.
    EXPECT_FALSE(runTask(MikroTikServiceTestPeer::supportsWirelessFeatures(*service)));
    EXPECT_EQ(commandsWithoutProbes().count(resourcePrint), 1);
    EXPECT_FALSE(runTask(MikroTikServiceTestPeer::supportsWirelessFeatures(*service)));
    EXPECT_EQ(commandsWithoutProbes().count(resourcePrint), 1);

    // A router whose information cannot be read is treated as having wireless features.
    service->disconnect();
    ASSERT_TRUE(runTask(service->connect(params())));
    EXPECT_FALSE(MikroTikServiceTestPeer::session(*service).wirelessSupported().has_value());
    router.sim.clearReceived();
    router.sim.addFault(SimFault::trap(QStringLiteral("denied"), resourcePrint));
    EXPECT_TRUE(runTask(MikroTikServiceTestPeer::supportsWirelessFeatures(*service)));
    EXPECT_EQ(commandsWithoutProbes(), QStringList{resourcePrint});
}

TEST_F(RouterInfoTest, ManagerCachesTheInformationForFiveMinutes)
{
    loadScenario(QStringLiteral("home-ap"));
    AppLifecycle lifecycle;
    SettingsService settings(std::make_shared<MemoryPreferencesStore>(), std::make_shared<MemoryCredentialStore>(),
                             clock);
    MikroTikServiceManager manager(settings, clock, lifecycle, factory());
    EXPECT_EQ(runTask(manager.getRouterInfo()), std::nullopt); // not connected

    ASSERT_TRUE(runTask(manager.connect(params())));
    // In the background the heartbeat pauses: its probes would need the router to answer while the clock jumps.
    lifecycle.setState(AppLifecycleState::Paused);
    router.sim.clearReceived();
    const auto first = runTask(manager.getRouterInfo());
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(manager.hasValidCachedRouterInfo());
    clock.advance(299s);
    EXPECT_EQ(runTask(manager.getRouterInfo()), first);
    EXPECT_EQ(commandsWithoutProbes().count(resourcePrint), 1);

    clock.advance(1s);
    EXPECT_FALSE(manager.hasValidCachedRouterInfo());
    router.sim.addFault(SimFault::trap(QStringLiteral("denied"), resourcePrint));
    EXPECT_EQ(runTask(manager.getRouterInfo()), first); // a failed reading answers the stale value
    EXPECT_EQ(runTask(manager.getRouterInfo()), first);
    EXPECT_EQ(commandsWithoutProbes().count(resourcePrint), 3);
    EXPECT_TRUE(manager.hasValidCachedRouterInfo());

    manager.disconnect();
    EXPECT_FALSE(manager.routerInfo().has_value());
    EXPECT_EQ(runTask(manager.getRouterInfo()), std::nullopt);
}

TEST_F(RouterInfoTest, ManagerKeepsAReadingOfAnEarlierLogInOutOfTheCache)
{
    loadScenario(QStringLiteral("home-ap"));
    SimulatedRouter outdoor{&clock};
    loadSimScenarioFile(outdoor.sim.router(), QStringLiteral("outdoor-lhg5"));
    outdoor.sim.router().addAccount(
        {SimulatedRouter::user, SimulatedRouter::password, {QStringLiteral("api"), QStringLiteral("read")}});
    AppLifecycle lifecycle;
    SettingsService settings(std::make_shared<MemoryPreferencesStore>(), std::make_shared<MemoryCredentialStore>(),
                             clock);
    MikroTikServiceManager manager(settings, clock, lifecycle, factory());
    QList<bool> connectedSignals;
    int infoSignals = 0;
    QObject::connect(&manager, &MikroTikServiceManager::connectedChanged,
                     [&](bool connected) { connectedSignals.append(connected); });
    QObject::connect(&manager, &MikroTikServiceManager::routerInfoChanged, [&] { ++infoSignals; });

    // The first router's reading is still waiting for its board when the user logs in to another router.
    ASSERT_TRUE(runTask(manager.connect(params())));
    router.sim.addFault(SimFault::neverAnswer(routerboardPrint));
    router.sim.clearReceived();
    auto reading = startTask(manager.getRouterInfo());
    ASSERT_TRUE(spinUntil([&] { return commandsWithoutProbes().contains(routerboardPrint); }));
    ASSERT_TRUE(runTask(manager.connect(outdoor.connection())));
    clock.advance(4s); // the board query gives up; the rest of the first reading completes without a connection

    EXPECT_EQ(resultOf(reading), std::nullopt);
    EXPECT_EQ(manager.routerInfo(), std::nullopt);
    EXPECT_EQ(infoSignals, 0);
    const auto current = runTask(manager.getRouterInfo());
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->value(QStringLiteral("identity")).toString(), QStringLiteral("Roof-Link"));
    EXPECT_EQ(manager.routerInfoMap().value(QStringLiteral("identity")).toString(), QStringLiteral("Roof-Link"));
    EXPECT_EQ(infoSignals, 1);
    // Connected, then (the first log-in ending, the second beginning) disconnected and connected again.
    EXPECT_EQ(connectedSignals, (QList<bool>{true, false, true}));
    manager.disconnect();
    EXPECT_EQ(connectedSignals.last(), false);
}

// Whether an enabled filter rule fast-tracks connections is read once per log-in, with the router information; rules
// that cannot be read leave it unknown (no warning) and it is asked again next time.
TEST_F(RouterInfoTest, FastTrackIsReadOncePerLogIn)
{
    loadScenario(QStringLiteral("home-ap"));
    const SimRow dummy = simRow({{"chain", "forward"},
                                 {"action", "passthrough"},
                                 {"dynamic", "true"},
                                 {"comment", "special dummy rule to show fasttrack counters"}});
    const SimRow fastTrack = simRow({{"chain", "forward"},
                                     {"action", "fasttrack-connection"},
                                     {"connection-state", "established,related"}});
    SimRow disabledFastTrack = fastTrack;
    disabledFastTrack.append({QStringLiteral("disabled"), QStringLiteral("true")});
    struct Case {
        const char *what;
        QList<SimRow> rules;
        std::optional<bool> active;
    };
    const Case cases[] = {
        {"no rules", {}, false},
        {"RouterOS's default FastTrack rule", {dummy, fastTrack}, true},
        {"the rule disabled", {dummy, disabledFastTrack}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SimTable &filter = *router.sim.router().table(QStringLiteral("/ip/firewall/filter"));
        filter.clear();
        for (const SimRow &rule : c.rules) {
            filter.insert(rule);
        }
        auto service = connected();
        EXPECT_EQ(runTask(service->readFastTrackActive()), c.active);
    }
    router.sim.addFault(SimFault::trap(QStringLiteral("not enough permissions (9)"),
                                       QStringLiteral("/ip/firewall/filter")));
    EXPECT_EQ(runTask(connected()->readFastTrackActive()), std::nullopt);

    // The manager: unknown (no) until the information is read, then cached for the log-in.
    router.sim.router().table(QStringLiteral("/ip/firewall/filter"))->insert(fastTrack);
    AppLifecycle lifecycle;
    SettingsService settings(std::make_shared<MemoryPreferencesStore>(), std::make_shared<MemoryCredentialStore>(),
                             clock);
    MikroTikServiceManager manager(settings, clock, lifecycle, factory());
    ASSERT_TRUE(runTask(manager.connect(params())));
    lifecycle.setState(AppLifecycleState::Paused); // no heartbeat probes in the counts below
    EXPECT_FALSE(manager.fastTrackActive()) << "not read yet";
    router.sim.addFault(SimFault::trap(QStringLiteral("busy"), QStringLiteral("/ip/firewall/filter")));
    ASSERT_TRUE(runTask(manager.getRouterInfo()).has_value());
    EXPECT_FALSE(manager.fastTrackActive()) << "could not be read";
    router.sim.clearReceived();
    ASSERT_TRUE(runTask(manager.getRouterInfo()).has_value()); // the cached information, FastTrack asked again
    EXPECT_TRUE(manager.fastTrackActive());
    ASSERT_TRUE(runTask(manager.getRouterInfo()).has_value());
    EXPECT_EQ(commandsWithoutProbes().count(QStringLiteral("/ip/firewall/filter/print")), 1);
    manager.disconnect();
    EXPECT_FALSE(manager.fastTrackActive());
}
