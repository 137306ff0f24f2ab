/*
 * Tests MikroTikService and MikroTikServiceManager against a simulated router whose time runs on a
 * ManualClock. They cover the probe sent before each command, its suspension during progressive
 * loads, reconnection with backoff, how error texts are wrapped, refused log-ins, the manager's
 * forwarding guard, automatic log-in and the heartbeat. Each test advances the clock to trigger a
 * time-out, backoff or heartbeat tick, then waits with spinUntil or waitForLog for the coroutines
 * to react. The fixture records the clock time of every log-in the router sees, and
 * connectedService clears every recording, so later expectations count only what the test itself
 * causes.
 */
#include "log_capture.h"
#include "memory_stores.h"
#include "services/mikrotik_service_manager.h"
#include "sim_fixture.h"
#include "test_peers.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
const QString identityPrint = QStringLiteral("/system/identity/print");
const QString arpPrint = QStringLiteral("/ip/arp/print");

struct ServiceTest : ::testing::Test {
    ManualClock clock;
    SimulatedRouter router{&clock};
    LogCapture log;
    AppLifecycle lifecycle;
    std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
    SettingsService settings{preferences, credentials, clock};
    QList<qint64> loginTimes; // manual-clock time of every log-in the router saw

    ServiceTest()
    {
        // Every sentence on every connection passes through here, and only the first word is
        // compared, so log-ins made by reconnects are recorded as well.
        QObject::connect(&router.sim, &RouterSimulator::sentenceReceived, [this](int, const QStringList &words) {
            if (words.value(0) == QLatin1String("/login")) {
                loginTimes.append(clock.monotonicMs());
            }
        });
    }

    // By default the channels share the fixture clock, so advancing it also fires their own
    // time-outs. Passing a clock that stays still keeps those time-outs from ever firing.
    ChannelFactory factory(Clock *channelClock = nullptr)
    {
        return router.channelFactory(channelClock ? *channelClock : clock);
    }
    MikroTikConnection params() const { return router.connection(); }

    // talk and session reach into the service through the test peers; talk sends a command without
    // going through the manager's guard.
    static QCoro::Task<Reply> talk(const std::shared_ptr<MikroTikService> &service, QStringList command)
    {
        return MikroTikServiceTestPeer::talk(*service, std::move(command));
    }
    static MikroTikSession &session(const std::shared_ptr<MikroTikService> &service)
    {
        return MikroTikServiceTestPeer::session(*service);
    }

    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    std::shared_ptr<MikroTikService> connectedService()
    {
        auto service = MikroTikService::create(clock, factory());
        EXPECT_TRUE(runTask(service->connect(params())));
        router.sim.clearReceived();
        loginTimes.clear();
        return service;
    }

    bool waitForLog(const QString &line)
    {
        return spinUntil([&] { return log.contains(line); });
    }
};

// A command made of its path alone, with no attribute words.
QStringList words(const QString &command)
{
    return QStringList{command};
}
} // namespace

// Before each talk the service first sends the identity probe, which gives four commands for two
// calls. Nested progressive loads skip the probe, but a forced ensureConnected still sends one.
// The third end is one too many: the depth stays at 0 and is still logged, so the count never goes
// negative.
TEST_F(ServiceTest, ProbesBeforeEachCommandExceptDuringProgressiveLoads)
{
    auto service = connectedService();
    // The log line names the port really used.
    EXPECT_TRUE(log.contains(QStringLiteral("[SERVICE] connected to 127.0.0.1:%1").arg(router.port())));
    runTask(talk(service, words(arpPrint)));
    runTask(talk(service, words(arpPrint)));
    EXPECT_EQ(router.sim.receivedCommands(), (QStringList{identityPrint, arpPrint, identityPrint, arpPrint}));

    router.sim.clearReceived();
    service->beginProgressiveLoad();
    service->beginProgressiveLoad();
    runTask(talk(service, words(arpPrint)));
    EXPECT_TRUE(runTask(service->ensureConnected(true))); // a forced probe still probes
    EXPECT_EQ(router.sim.receivedCommands(), (QStringList{arpPrint, identityPrint}));

    service->endProgressiveLoad();
    service->endProgressiveLoad();
    service->endProgressiveLoad();
    EXPECT_EQ(service->progressiveLoadDepth(), 0);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[PROGRESSIVE_LOAD]")),
              (QStringList{QStringLiteral("[PROGRESSIVE_LOAD] begin (depth=1)"),
                           QStringLiteral("[PROGRESSIVE_LOAD] begin (depth=2)"),
                           QStringLiteral("[PROGRESSIVE_LOAD] end (depth=1)"),
                           QStringLiteral("[PROGRESSIVE_LOAD] end (depth=0)"),
                           QStringLiteral("[PROGRESSIVE_LOAD] end (depth=0)")}));
}

// Probes never answer and every log-in is refused, so the command hangs on its probe until the
// clock moves. waitForSentences(1) makes sure the probe has reached the router before the time-out
// is started.
TEST_F(ServiceTest, FailedProbeReconnectsWithBackoffThenGivesUp)
{
    auto service = connectedService();
    log.clear();
    router.sim.addFault(SimFault::neverAnswer(identityPrint));
    router.sim.addFault(SimFault::refuseLogin(SimFault::always));
    auto stuck = startTask(talk(service, words(arpPrint)));
    ASSERT_TRUE(router.waitForSentences(1));
    clock.advance(3000ms); // the probe times out
    ASSERT_TRUE(waitForLog(QStringLiteral("[SERVICE] reconnect backoff 1000ms before attempt 2")));

    // A second caller does not wait for the running reconnection.
    EXPECT_FALSE(runTask(MikroTikSessionTestPeer::tryReconnect(session(service))));
    // tryReconnect returned false at once, while the first reconnect was still sleeping between
    // attempts.
    EXPECT_TRUE(log.contains(QStringLiteral("[SERVICE] reconnect already in progress")));

    clock.advance(1000ms);
    ASSERT_TRUE(waitForLog(QStringLiteral("[SERVICE] reconnect backoff 1500ms before attempt 3")));
    clock.advance(1500ms);
    ASSERT_TRUE(spinUntil([&] { return stuck.isDone(); }));
    EXPECT_EQ(failureOf(stuck), QStringLiteral("Exception: Cannot connect to router"));
    // Trace: the probe times out at 3000 and attempt 1 logs in at once; after the 1000 ms backoff
    // attempt 2 comes at 4000; after the 1500 ms backoff attempt 3 comes at 5500.
    EXPECT_EQ(loginTimes, (QList<qint64>{3000, 4000, 5500}));
    EXPECT_FALSE(session(service).isReconnecting());
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[SERVICE]")),
              (QStringList{QStringLiteral("[SERVICE] ensureConnected: isAlive=false, reconnecting"),
                           QStringLiteral("[SERVICE] reconnect attempt 1/3"),
                           QStringLiteral("[SERVICE] reconnect backoff 1000ms before attempt 2"),
                           QStringLiteral("[SERVICE] reconnect already in progress"),
                           QStringLiteral("[SERVICE] reconnect attempt 2/3"),
                           QStringLiteral("[SERVICE] reconnect backoff 1500ms before attempt 3"),
                           QStringLiteral("[SERVICE] reconnect attempt 3/3"),
                           QStringLiteral("[SERVICE] reconnect failed after 3 attempts")}));
}

// The trap's text is wrapped first by the session layer and then by the service layer, and the
// attribute value is logged as <omitted>.
TEST_F(ServiceTest, ErrorTextsAreWrappedLayerByLayer)
{
    auto service = connectedService();
    router.sim.addFault(SimFault::trap(QStringLiteral("no such item"), arpPrint));
    QStringList command{arpPrint, QStringLiteral("=comment=secret words")};
    EXPECT_EQ(failureOf(startTask(talk(service, command))),
              QStringLiteral("Exception: خطا در اجرای دستور MikroTik: /ip/arp/print =comment=<omitted> | Exception: "
                             "خطا در اجرای دستور: RouterOS trap: the router refused the command"));

    // A log-in that fails with an error is wrapped by the service and again by the manager.
    MikroTikServiceManager manager(settings, clock, lifecycle,
                                   [](const MikroTikConnection &) -> std::shared_ptr<RouterOSClientV2> {
                                       // Here the factory throws before any connection exists, so
                                       // the failure comes from making the channel, not from a
                                       // refused log-in.
                                       throw AppError(QStringLiteral("bad address"));
                                   });
    EXPECT_EQ(failureOf(startTask(manager.connect(params()))),
              QStringLiteral("Exception: خطا در اتصال: Exception: خطا در اتصال: Exception: bad address"));
    // A failed connect leaves the manager with no service at all.
    EXPECT_EQ(manager.service(), nullptr);
}

// After a refused log-in the parameters are kept for a later reconnection; only disconnect forgets
// them, and from then on every way to reconnect gives up without touching the network.
TEST_F(ServiceTest, RefusedLoginLeavesNothingBehind)
{
    auto service = MikroTikService::create(clock, factory());
    router.sim.addFault(SimFault::refuseLogin());
    EXPECT_FALSE(runTask(service->connect(params())));
    EXPECT_FALSE(MikroTikSessionTestPeer::hasChannel(session(service)));
    EXPECT_FALSE(service->connection().has_value());
    EXPECT_TRUE(session(service).hasSavedConnection()); // kept for reconnection

    service->disconnect();
    EXPECT_FALSE(session(service).hasSavedConnection());
    EXPECT_FALSE(runTask(service->ensureConnected()));
    EXPECT_TRUE(log.contains(QStringLiteral("[SERVICE] ensureConnected: no saved connection")));
    EXPECT_EQ(failureOf(startTask(MikroTikSessionTestPeer::requireConnection(session(service)))),
              QStringLiteral("Exception: Cannot connect to router"));
}

// forward runs the lambda on the manager's service when it is connected. Otherwise it throws the
// FailWith text or returns the given fallback value, and in that case it does not probe or
// reconnect.
TEST_F(ServiceTest, CommandTimeoutClosesTheGuardUntilSomethingReconnects)
{
    MikroTikServiceManager manager(settings, clock, lifecycle, factory());
    ASSERT_TRUE(runTask(manager.connect(params())));
    using Peer = MikroTikServiceManagerTestPeer;
    const Peer::FailWith notEstablished{MikroTikServiceManager::notEstablished};
    auto arp = [](MikroTikService &service) { return MikroTikServiceTestPeer::talk(service, QStringList{arpPrint}); };
    EXPECT_NO_THROW(runTask(Peer::forward<Reply>(manager, notEstablished, arp)));

    router.sim.addFault(SimFault::neverAnswer(arpPrint));
    auto stuck = startTask(Peer::forward<Reply>(manager, notEstablished, arp));
    // Two arp commands means the stuck one has reached the router, because the first forward
    // already sent one.
    ASSERT_TRUE(spinUntil([&] { return router.sim.receivedCommands().count(arpPrint) == 2; }));
    // Ten seconds outlast the command's time-out. The manager then counts as disconnected until
    // something reconnects it.
    clock.advance(10s);
    EXPECT_TRUE(failureOf(stuck).contains(QStringLiteral("Timeout")));
    EXPECT_FALSE(manager.isConnected());

    router.sim.clearReceived();
    EXPECT_EQ(failureOf(startTask(Peer::forward<Reply>(manager, notEstablished, arp))),
              QStringLiteral("Exception: Connection is not established"));
    EXPECT_EQ(failureOf(startTask(
                  Peer::forward<Reply>(manager, Peer::FailWith{MikroTikServiceManager::notEstablishedFa}, arp))),
              QStringLiteral("Exception: اتصال برقرار نشده"));
    EXPECT_EQ(runTask(Peer::forward<Reply>(manager, Reply{}, arp)), Reply{});
    EXPECT_TRUE(router.sim.received().isEmpty()); // the guard neither probes nor reconnects

    // ensureSession brings the connection back, so the guard lets commands through again. After
    // disconnect it has no saved parameters and fails, like ensureSessionHealthy.
    EXPECT_TRUE(runTask(manager.ensureSession()));
    EXPECT_TRUE(manager.isConnected());
    EXPECT_NO_THROW(runTask(Peer::forward<Reply>(manager, notEstablished, arp)));

    manager.disconnect();
    EXPECT_FALSE(manager.isConnected());
    EXPECT_EQ(failureOf(startTask(Peer::forward<Reply>(manager, notEstablished, arp))),
              QStringLiteral("Exception: Connection is not established"));
    EXPECT_FALSE(runTask(manager.ensureSession()));
    EXPECT_FALSE(runTask(manager.ensureSessionHealthy()));
}

TEST_F(ServiceTest, ForwardingGuardServesEveryResultType)
{
    // Texts are results too: a fallback text must not be taken for a failure text, nor the other way round.
    MikroTikServiceManager manager(settings, clock, lifecycle, factory());
    using Peer = MikroTikServiceManagerTestPeer;
    // Returns the name field of the first row; a reply with no rows gives an empty text.
    auto identity = [](MikroTikService &service) -> QCoro::Task<QString> {
        QStringList command{identityPrint};
        const Reply rows = co_await MikroTikServiceTestPeer::talk(service, std::move(command));
        co_return rows.value(0).value(QStringLiteral("name"));
    };
    // The manager has not connected yet, so the guard answers with the fallback and the lambda
    // never runs.
    EXPECT_EQ(runTask(Peer::forward<QString>(manager, QStringLiteral("none"), identity)), QStringLiteral("none"));
    EXPECT_EQ(failureOf(startTask(Peer::forward<QString>(manager, Peer::FailWith{QStringLiteral("down")}, identity))),
              QStringLiteral("Exception: down"));
    ASSERT_TRUE(runTask(manager.connect(params())));
    EXPECT_EQ(runTask(Peer::forward<QString>(manager, QStringLiteral("none"), identity)), QStringLiteral("MikroTik"));
    manager.disconnect();
}

// The stored log-in is 14 days old. Both settings of remember_me must fail with no connection
// attempt, and both drop the timestamp. The credentials are kept only when remember_me is true.
TEST_F(ServiceTest, AutoConnectWithAnExpiredLoginTouchesNoNetwork)
{
    for (const bool rememberMe : {false, true}) {
        SCOPED_TRACE(rememberMe);
        MikroTikServiceManager manager(settings, clock, lifecycle, factory());
        // The preferences are shared between the two loop iterations, so this insert overwrites
        // the value left by the first one.
        preferences->values.insert(QStringLiteral("login_timestamp"),
                                   clock.now().toMSecsSinceEpoch() - 14LL * 24 * 3600 * 1000);
        preferences->values.insert(QStringLiteral("remember_me"), rememberMe);
        credentials->values.insert(QStringLiteral("secure_username"), SimulatedRouter::user);
        credentials->values.insert(QStringLiteral("secure_password"), SimulatedRouter::password);

        EXPECT_FALSE(runTask(manager.autoConnect()));
        EXPECT_FALSE(preferences->values.contains(QStringLiteral("login_timestamp")));
        EXPECT_EQ(credentials->values.isEmpty(), !rememberMe);
        EXPECT_EQ(router.sim.acceptedConnections(), 0);
    }
}

// Each missing piece (log-in time, credentials, host) makes autoConnect fail before any connection
// is made.
TEST_F(ServiceTest, AutoConnectLogsInWithTheSavedAccount)
{
    MikroTikServiceManager manager(settings, clock, lifecycle, router.apiPortRedirect(clock));
    EXPECT_FALSE(runTask(manager.autoConnect())); // no log-in stored
    runTask(settings.setLoginTimestamp());
    EXPECT_FALSE(runTask(manager.autoConnect())); // no credentials
    EXPECT_EQ(router.sim.acceptedConnections(), 0);

    runTask(settings.saveCredentials(SimulatedRouter::user, SimulatedRouter::password));
    runTask(settings.setHost(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(runTask(manager.autoConnect()));
    EXPECT_TRUE(manager.isConnected());
    EXPECT_EQ(manager.connection()->host, QStringLiteral("127.0.0.1"));
    // The test sets only the host, so port 2752 comes from a default outside this test.
    EXPECT_EQ(manager.connection()->port, 2752);
    EXPECT_TRUE(manager.isHeartbeatRunning());
}

// The 10 000 ms limit is measured on the manager's clock; 9999 ms leaves the log-in pending and
// the final 1 ms ends it.
TEST_F(ServiceTest, AutoConnectGivesUpAfterTenSeconds)
{
    // The channel's own clock stands still, so its log-in never times out by itself: only the automatic
    // log-in's limit can end the wait.
    ManualClock frozen;
    MikroTikServiceManager manager(settings, clock, lifecycle, router.apiPortRedirect(frozen));
    runTask(settings.setLoginTimestamp());
    runTask(settings.saveCredentials(SimulatedRouter::user, SimulatedRouter::password));
    runTask(settings.setHost(QStringLiteral("127.0.0.1")));
    router.sim.addFault(SimFault::neverAnswer(QStringLiteral("/login")));

    auto login = startTask(manager.autoConnect());
    ASSERT_TRUE(router.waitForSentences(1));
    clock.advance(9999ms);
    EXPECT_FALSE(login.isDone());
    clock.advance(1ms);
    EXPECT_EQ(resultOf(login), false);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[AUTO_LOGIN] Failed: ")),
              QStringList{QStringLiteral("[AUTO_LOGIN] Failed: TimeoutException after 10000 ms: Auto-login timeout")});
    // The log-in that lost the race is still running: the disconnect ends it.
    manager.disconnect();
    // drain runs whatever the disconnect woke, so no coroutine is left suspended when the test
    // ends.
    ManualClock::drain();
    EXPECT_EQ(completion_detail::pendingResumptions(), 0);
}

// One 45 s interval sends the probe; 3 s later it times out. The service's three attempts are then
// refused, which makes the heartbeat discard the service and reconnect through the manager. The
// fourth log-in is accepted.
TEST_F(ServiceTest, FailedHealthCheckLeadsToAFullReconnect)
{
    MikroTikServiceManager manager(settings, clock, lifecycle, factory());
    ASSERT_TRUE(runTask(manager.connect(params())));
    const auto firstService = manager.service();
    EXPECT_TRUE(log.contains(QStringLiteral("[HEARTBEAT] started (interval=45s)")));

    // The probe goes unanswered and the service's own three attempts are refused; the full reconnect works.
    router.sim.addFault(SimFault::neverAnswer(identityPrint));
    // refuseLogin(3) refuses exactly the service's three attempts, so the manager's full reconnect
    // that follows succeeds.
    router.sim.addFault(SimFault::refuseLogin(3));
    router.sim.clearReceived();
    clock.advance(45s);
    ASSERT_TRUE(router.waitForSentences(1));
    clock.advance(3s);
    ASSERT_TRUE(waitForLog(QStringLiteral("[SERVICE] reconnect backoff 1000ms before attempt 2")));
    clock.advance(1000ms);
    ASSERT_TRUE(waitForLog(QStringLiteral("[SERVICE] reconnect backoff 1500ms before attempt 3")));
    clock.advance(1500ms);
    ASSERT_TRUE(waitForLog(QStringLiteral("[HEARTBEAT] reconnect=true")));

    const QStringList heartbeat = log.linesStartingWith(QStringLiteral("[HEARTBEAT]"));
    // Only the part from the failed check onward is compared, so the earlier healthy checks do not
    // affect the result.
    EXPECT_EQ(
        heartbeat.mid(heartbeat.indexOf(QStringLiteral("[HEARTBEAT] healthCheck=false"))),
        (QStringList{QStringLiteral("[HEARTBEAT] healthCheck=false"), QStringLiteral("[HEARTBEAT] full reconnect"),
                     QStringLiteral("[HEARTBEAT] stopped"), QStringLiteral("[HEARTBEAT] started (interval=45s)"),
                     QStringLiteral("[HEARTBEAT] reconnect=true")}));
    EXPECT_TRUE(manager.isConnected());
    // A full reconnect creates a new service object instead of reusing the old one.
    EXPECT_NE(manager.service(), firstService);
    EXPECT_TRUE(manager.isHeartbeatRunning());

    // The new heartbeat keeps checking.
    router.sim.clearReceived();
    clock.advance(45s);
    ASSERT_TRUE(waitForLog(QStringLiteral("[HEARTBEAT] healthCheck=true")));
    EXPECT_EQ(router.sim.receivedCommands(), QStringList{identityPrint});
}

TEST_F(ServiceTest, ProgressiveLoadPausesTheHeartbeat)
{
    MikroTikServiceManager manager(settings, clock, lifecycle, factory());
    ASSERT_TRUE(runTask(manager.connect(params())));
    router.sim.clearReceived();
    manager.beginProgressiveLoad();
    EXPECT_FALSE(manager.isHeartbeatRunning());
    EXPECT_TRUE(manager.isProgressiveLoadActive());
    EXPECT_EQ(manager.service()->progressiveLoadDepth(), 1);
    // 90 s would be two heartbeat intervals, yet the router receives nothing while the load is
    // active.
    clock.advance(90s);
    EXPECT_TRUE(router.sim.received().isEmpty());
    manager.endProgressiveLoad();
    // Ending the load restarts the heartbeat, and its next tick, 45 s later, sends the identity
    // probe and nothing else.
    EXPECT_TRUE(manager.isHeartbeatRunning());
    EXPECT_FALSE(manager.isProgressiveLoadActive());
    clock.advance(45s);
    ASSERT_TRUE(router.waitForSentences(1));
    EXPECT_EQ(router.sim.receivedCommands(), QStringList{identityPrint});
    EXPECT_TRUE(waitForLog(QStringLiteral("[HEARTBEAT] healthCheck=true")));
}
