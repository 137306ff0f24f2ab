// The secondary data read on a connection of its own: what it reads there and what it leaves to the cache,
// that the connection closes on every way out while the current one stays open, and when it yields nothing.
#include "core/app_error.h"
#include "log_capture.h"
#include "memory_stores.h"
#include "services/mikrotik_service_manager.h"
#include "sim_fixture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
const QString loginWord = QStringLiteral("/login");
const QString resourcePrint = QStringLiteral("/system/resource/print");
const QString routerboardPrint = QStringLiteral("/system/routerboard/print");
const QString arpPrint = QStringLiteral("/ip/arp/print");
const QString serversPrint = QStringLiteral("/ip/dhcp-server/print");
const QString failedPrefix = QStringLiteral("[PROGRESSIVE_LOAD] isolated secondary failed: ");

// A router whose information, DHCP server (locked to static leases) and ARP entry for the PC are known, and a
// manager for it. The PC says it is 192.168.88.21 and the router is reached as 127.0.0.1, so that address
// counts only once the router confirms it.
struct Rig {
    ManualClock clock;
    ManualClock channelClock; // the channels' own, when a test keeps their log-in time-out out of the way
    SimulatedRouter router{&clock};
    AppLifecycle lifecycle;
    SettingsService settings{std::make_shared<MemoryPreferencesStore>(), std::make_shared<MemoryCredentialStore>(),
                             clock};
    MikroTikServiceManager manager;
    int infoSignals = 0;
    int mainConnection = -1;

    explicit Rig(bool channelsOnTheirOwnClock = false)
        : manager(settings, clock, lifecycle,
                  SimulatedRouter::channelFactory(channelsOnTheirOwnClock ? channelClock : clock), hostNetwork())
    {
        SimRouter &sim = router.sim.router();
        sim.table(QStringLiteral("/system/resource"))
            ->insert(simRow({{"uptime", "3d4h"}, {"version", "7.16.2 (stable)"}, {"board-name", "hAP ac^2"}}));
        sim.table(QStringLiteral("/system/routerboard"))
            ->insert(simRow({{"board-name", "hAP ac^2"}, {"model", "RBD52G-5HacD2HnD"}}));
        sim.table(QStringLiteral("/system/identity"))->insert(simRow({{"name", "Home-Gateway"}}));
        SimTable &servers = *sim.table(QStringLiteral("/ip/dhcp-server"));
        servers.clear();
        servers.insert(simRow({{"name", "lan"}, {"address-pool", "static-only"}, {"disabled", "false"}}));
        sim.table(QStringLiteral("/ip/arp"))
            ->insert(simRow({{"address", "192.168.88.21"}, {"mac-address", "3C:6A:A7:41:9E:02"}}));
        QObject::connect(&manager, &MikroTikServiceManager::routerInfoChanged, [this] { ++infoSignals; });
    }

    static HostNetwork hostNetwork()
    {
        return HostNetwork{[]() -> QCoro::Task<std::optional<QString>> {
                               co_await NextTurn{};
                               co_return QStringLiteral("192.168.88.21");
                           },
                           nullptr};
    }

    // The manager's log-in, with the heartbeat paused (its probes would need answers while the clock jumps)
    // and the recording cleared.
    bool logIn()
    {
        if (!runTask(manager.connect(router.connection()))) {
            return false;
        }
        lifecycle.setState(AppLifecycleState::Paused);
        mainConnection = router.sim.openConnectionIds().value(0);
        router.sim.clearReceived();
        return true;
    }

    // The command words received on connections other than the manager's.
    QStringList commandsElsewhere() const
    {
        QStringList commands;
        for (const SimReceivedSentence &sentence : router.sim.received()) {
            if (sentence.connectionId != mainConnection) {
                commands.append(sentence.words.value(0));
            }
        }
        return commands;
    }

    // Waits for the loopback closes to reach the router: only the manager's connection is left open.
    bool onlyTheMainConnectionOpen()
    {
        const QList<int> expected = mainConnection < 0 ? QList<int>{} : QList<int>{mainConnection};
        return spinUntil([&] { return router.sim.openConnectionIds() == expected; });
    }
};

struct SecondaryDataTest : ::testing::Test {
    LogCapture log;
};
} // namespace

TEST_F(SecondaryDataTest, ReadsOnASecondConnectionAndUsesTheCacheWhileItIsValid)
{
    Rig rig;
    ASSERT_TRUE(rig.logIn());
    const auto mainService = rig.manager.service();

    // Nothing cached yet: the information is read there and fills the cache.
    const auto first = runTask(rig.manager.loadSecondaryDataIsolated());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->deviceIp, QStringLiteral("192.168.88.21"));
    EXPECT_TRUE(first->isNewConnectionsLocked);
    ASSERT_TRUE(first->routerInfo.has_value());
    EXPECT_EQ(first->routerInfo->value(QStringLiteral("identity")).toString(), QStringLiteral("Home-Gateway"));
    EXPECT_EQ(first->routerInfo->value(QStringLiteral("model")).toString(), QStringLiteral("RBD52G-5HacD2HnD"));
    EXPECT_EQ(rig.manager.routerInfo(), first->routerInfo);
    EXPECT_TRUE(rig.manager.hasValidCachedRouterInfo());
    EXPECT_EQ(rig.infoSignals, 1);

    EXPECT_EQ(rig.router.sim.acceptedConnections(), 2);
    const QStringList firstCommands = rig.commandsElsewhere();
    EXPECT_EQ(firstCommands.value(0), loginWord);
    for (const QString &command : {resourcePrint, routerboardPrint, arpPrint, serversPrint}) {
        EXPECT_TRUE(firstCommands.contains(command)) << command.toStdString();
    }
    EXPECT_TRUE(rig.router.sim.receivedOn(rig.mainConnection).isEmpty());
    EXPECT_TRUE(rig.onlyTheMainConnectionOpen());
    EXPECT_EQ(rig.manager.service(), mainService);
    EXPECT_TRUE(rig.manager.isConnected());

    // Within five minutes the cached information answers, even though the router was renamed meanwhile, and
    // it is neither read nor stored again.
    rig.router.sim.router().table(QStringLiteral("/system/identity"))->insert(simRow({{"name", "Renamed"}}));
    rig.clock.advance(299s);
    rig.router.sim.clearReceived();
    const auto cached = runTask(rig.manager.loadSecondaryDataIsolated());
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->routerInfo, first->routerInfo);
    EXPECT_EQ(cached->deviceIp, first->deviceIp);
    EXPECT_TRUE(cached->isNewConnectionsLocked);
    const QStringList cachedCommands = rig.commandsElsewhere();
    EXPECT_FALSE(cachedCommands.contains(resourcePrint));
    EXPECT_FALSE(cachedCommands.contains(routerboardPrint));
    EXPECT_TRUE(cachedCommands.contains(serversPrint));
    EXPECT_EQ(rig.router.sim.acceptedConnections(), 3);
    EXPECT_TRUE(rig.onlyTheMainConnectionOpen());

    // Five minutes after the first reading the cache is stale: read and stored afresh.
    rig.clock.advance(1s);
    const auto fresh = runTask(rig.manager.loadSecondaryDataIsolated());
    ASSERT_TRUE(fresh.has_value() && fresh->routerInfo.has_value());
    EXPECT_EQ(fresh->routerInfo->value(QStringLiteral("identity")).toString(), QStringLiteral("Renamed"));
    EXPECT_EQ(rig.manager.routerInfo(), fresh->routerInfo);
    EXPECT_EQ(rig.infoSignals, 2);
    EXPECT_TRUE(rig.onlyTheMainConnectionOpen());
}

TEST_F(SecondaryDataTest, NothingWithoutAConnectionARefusedLogInOrAFailedReading)
{
    struct Case {
        const char *name;
        bool loggedIn;
        std::optional<SimFault> fault;
        int acceptedConnections;
        QString failure; // the start of the logged failure's text; empty: nothing logged
    };
    const Case cases[] = {
        {"no connection", false, std::nullopt, 0, {}},
        {"log-in refused", true, SimFault::refuseLogin(), 2, {}},
        {"router information refused", true,
         SimFault::trap(QStringLiteral("not enough permissions (9)"), resourcePrint), 2,
         QStringLiteral("Exception: خطا در دریافت اطلاعات روتر: Exception: خطا در اجرای دستور MikroTik: "
                        "/system/resource/print")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        Rig rig;
        if (c.loggedIn) {
            ASSERT_TRUE(rig.logIn());
        }
        if (c.fault) {
            rig.router.sim.addFault(*c.fault);
        }

        EXPECT_EQ(runTask(rig.manager.loadSecondaryDataIsolated()), std::nullopt);
        EXPECT_EQ(rig.router.sim.acceptedConnections(), c.acceptedConnections);
        EXPECT_TRUE(rig.onlyTheMainConnectionOpen());
        EXPECT_EQ(rig.manager.isConnected(), c.loggedIn);
        EXPECT_EQ(rig.manager.routerInfo(), std::nullopt);
        EXPECT_EQ(rig.infoSignals, 0);
        const QStringList failures = log.linesStartingWith(failedPrefix);
        if (!c.failure.isEmpty()) {
            ASSERT_EQ(failures.size(), 1);
            EXPECT_TRUE(failures.first().startsWith(failedPrefix + c.failure)) << failures.first().toStdString();
        } else {
            EXPECT_TRUE(failures.isEmpty());
        }
    }
}

// A log-in that fails with an error (here the connection cannot even be made) is no plain refusal: it is logged.
TEST_F(SecondaryDataTest, ALogInThatFailsWithAnErrorIsLogged)
{
    Rig rig;
    const ChannelFactory simulated = SimulatedRouter::channelFactory(rig.clock);
    int channels = 0;
    MikroTikServiceManager manager(
        rig.settings, rig.clock, rig.lifecycle,
        [&](const MikroTikConnection &connection) {
            if (++channels > 1) {
                throw AppError(QStringLiteral("no route to host"));
            }
            return simulated(connection);
        },
        Rig::hostNetwork());
    ASSERT_TRUE(runTask(manager.connect(rig.router.connection())));
    rig.lifecycle.setState(AppLifecycleState::Paused);
    EXPECT_EQ(runTask(manager.loadSecondaryDataIsolated()), std::nullopt);
    const QStringList failures = log.linesStartingWith(failedPrefix);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains(QStringLiteral("no route to host"))) << failures.first().toStdString();
    manager.disconnect();
}

TEST_F(SecondaryDataTest, LogInThatNeverAnswersGivesUpAfterEightSecondsAndIsClosed)
{
    // The channels' own log-in time-out runs on a clock that stays still: only the manager's may end the wait.
    Rig rig(true);
    ASSERT_TRUE(rig.logIn());
    rig.router.sim.addFault(SimFault::neverAnswer(loginWord));

    const auto loading = startTask(rig.manager.loadSecondaryDataIsolated());
    ASSERT_TRUE(spinUntil([&] { return rig.commandsElsewhere().contains(loginWord); }));
    rig.clock.advance(7999ms);
    EXPECT_FALSE(loading.isDone());
    EXPECT_EQ(rig.router.sim.openConnections(), 2);

    rig.clock.advance(1ms);
    EXPECT_EQ(resultOf(loading), std::nullopt);
    EXPECT_TRUE(rig.onlyTheMainConnectionOpen());
    EXPECT_TRUE(rig.manager.isConnected());
    EXPECT_TRUE(rig.router.sim.receivedOn(rig.mainConnection).isEmpty());
}

TEST_F(SecondaryDataTest, LogInEndedMeanwhileKeepsTheReadingOutOfTheCache)
{
    Rig rig;
    ASSERT_TRUE(rig.logIn());
    rig.router.sim.addFault(SimFault::delay(2'000, resourcePrint));

    const auto loading = startTask(rig.manager.loadSecondaryDataIsolated());
    ASSERT_TRUE(spinUntil([&] { return rig.commandsElsewhere().contains(resourcePrint); }));
    rig.manager.disconnect();
    rig.mainConnection = -1;
    rig.clock.advance(2s);

    EXPECT_EQ(resultOf(loading), std::nullopt);
    EXPECT_EQ(rig.manager.routerInfo(), std::nullopt);
    EXPECT_EQ(rig.infoSignals, 0);
    EXPECT_TRUE(log.contains(failedPrefix + QStringLiteral("Exception: the log-in ended meanwhile")));
    EXPECT_TRUE(rig.onlyTheMainConnectionOpen()); // none at all now
}
