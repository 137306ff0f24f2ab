/*
 * Runs the RouterOS API channel end to end against a simulated router that shares a manual clock,
 * so a time-out fires only when a test advances that clock. Each test builds channels through the
 * fixture's channel() or loggedIn(), adds SimFault entries keyed by command path, and then checks
 * four things: the reply or failure text, whether the channel stays usable, the commands the
 * router recorded, and the [ROUTEROS_QUEUE] log lines. Commands handed to one channel run one at a
 * time, in hand-in order. A time-out or a network-class failure resets the channel and fails every
 * command queued behind it. A router trap fails only its own command.
 */
#include "log_capture.h"
#include "routeros/routeros_errors.h"
#include "services/mikrotik/routeros_client_v2.h"
#include "sim_fixture.h"
#include "test_peers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// The exact text the channel gives when it has no connection or no finished log-in. Tests compare
// against it whole, or look for it inside a longer failure.
const QString notUsable = QStringLiteral("اتصال برقرار نشده یا احراز هویت انجام نشده");
// Prefix carried by the failure of a command that was queued and run. A command refused before
// queueing, as at the end of the time-out test, lacks it.
const QString commandFailed = QStringLiteral("Exception: خطا در اجرای دستور: ");

#if defined(__SANITIZE_ADDRESS__)
// __SANITIZE_ADDRESS__ is defined for an address-sanitizer build. The flag only decides whether
// the event-loop timing bound is asserted or just printed.
constexpr bool builtWithSanitizers = true;
#else
constexpr bool builtWithSanitizers = false;
#endif

// Turns the literals into a QStringList in the given order, decoding each as UTF-8. Each element
// becomes one API word of the sentence, and an empty list yields an empty list.
QStringList words(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *word : list) {
        result.append(QString::fromUtf8(word));
    }
    return result;
}

// Members are built in declaration order, so the clock exists before the router takes its address.
// They are destroyed in reverse, so the router goes before the clock it points to.
struct ChannelTest : ::testing::Test {
    ManualClock clock;
    SimulatedRouter router{&clock};
    // Collects the program's log lines for assertions. Looped cases clear it between rounds so
    // that one case's line cannot satisfy the next case's check.
    LogCapture log;

    // Creates a new client per call, which holds no connection until login() runs. Passing any
    // other password is how a refused log-in is produced, and tls selects the encrypted transport.
    std::shared_ptr<RouterOSClientV2> channel(const QString &password = SimulatedRouter::password, bool tls = false)
    {
        return RouterOSClientV2::create({router.host(), router.port(), SimulatedRouter::user, password, tls}, clock);
    }

    // Clears the simulator's record after the log-in. Later receivedCommands() checks then see
    // only the test's own commands and not /login.
    std::shared_ptr<RouterOSClientV2> loggedIn()
    {
        auto c = channel();
        EXPECT_TRUE(runTask(c->login()));
        router.sim.clearReceived();
        return c;
    }
};
} // namespace

TEST_F(ChannelTest, LoginFormsAndTheirResults)
{
    auto accepted = channel();
    EXPECT_TRUE(runTask(accepted->login()));
    EXPECT_TRUE(accepted->isUsable());
    EXPECT_TRUE(log.contains(QStringLiteral("[ROUTEROS_QUEUE] login ok (127.0.0.1:%1)").arg(router.port())));
    // The first sentence on the first connection is the plain /login form, with name and password
    // sent as words, and not the older challenge form.
    EXPECT_EQ(router.sim.receivedOn(router.sim.received().first().connectionId).first(),
              (QStringList{QStringLiteral("/login"), QStringLiteral("=name=admin"),
                           QStringLiteral("=password=pw-for-tests")}));

    // A wrong password makes login() return false rather than throw. The client object is kept,
    // but talk() on it throws AppError because it is not authenticated.
    auto refused = channel(QStringLiteral("wrong"));
    EXPECT_FALSE(runTask(refused->login()));
    EXPECT_TRUE(refused->hasClient());
    EXPECT_FALSE(refused->isAuthenticated());
    EXPECT_THROW(runTask(refused->talk(words({"/system/identity/print"}))), AppError);

    router.sim.router().options().legacyLogin = true; // "!done" with "=ret=" counts as success
    EXPECT_TRUE(runTask(channel()->login()));
}

TEST_F(ChannelTest, UnreachableRouterAndSilentLoginYieldFalse)
{
    // Obtains a port that nothing listens on by letting a simulator bind it and then close. The
    // connect attempt is refused, and login() reports false instead of throwing.
    RouterSimulator gone;
    gone.listen();
    const quint16 closedPort = gone.port();
    gone.close();
    auto unreachable = RouterOSClientV2::create(
        {QStringLiteral("127.0.0.1"), closedPort, QStringLiteral("admin"), QStringLiteral("x"), false}, clock);
    EXPECT_FALSE(runTask(unreachable->login()));

    router.sim.addFault(SimFault::neverAnswer(QStringLiteral("/login")));
    auto silent = channel();
    auto login = startTask(silent->login());
    ASSERT_TRUE(router.waitForSentences(1));
    // The log-in waits 8000 ms. At 7999 ms it is still pending, and one more millisecond resolves
    // it to false rather than to an exception.
    clock.advance(7999ms);
    EXPECT_FALSE(login.isDone());
    clock.advance(1ms);
    EXPECT_EQ(resultOf(login), false);
}

TEST_F(ChannelTest, CommandsRunInHandInOrderAndATrapStopsNothing)
{
    auto c = loggedIn();
    // The router's own words name a time-out and a closed socket; the refusal is neither.
    const QString routerWords = QStringLiteral("action timeout: socket closed");
    // The trap applies only to commands under /ip/arp, so the two commands queued behind it reach
    // the router normally.
    router.sim.addFault(SimFault::trap(routerWords, QStringLiteral("/ip/arp")));
    auto first = startTask(c->talk(words({"/ip/arp/print"})));
    auto second = startTask(c->talk(words({"/system/identity/print"})));
    auto third = startTask(c->talk(words({"/system/identity/set", "=name=Gateway"})));
    // Waiting for the third command is enough, because commands finish in hand-in order.
    ASSERT_TRUE(spinUntil([&] { return third.isDone(); }));

    const QString trap = failureOf(first);
    // The router's own words are replaced by a fixed description. Text such as "timeout" or
    // "socket closed" inside a trap therefore cannot make the error classifier treat the refusal
    // as a network failure and reset the channel.
    EXPECT_EQ(trap, commandFailed + QStringLiteral("RouterOS trap: the router refused the command"));
    EXPECT_FALSE(trap.contains(QStringLiteral("imeout")));
    EXPECT_FALSE(RouterOSClientV2TestPeer::isSocketError(std::make_exception_ptr(AppError(trap))));
    try {
        first.result();
    } catch (...) {
        // The router's original message is still reachable by walking the exception's cause chain
        // for the TrapError.
        const TrapError *refusal = findCause<TrapError>(std::current_exception());
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(refusal->routerMessage(), routerWords); // kept for the user, apart from the text form
    }
    // The command after the trap still ran, and it got the simulator's default identity.
    EXPECT_EQ(resultOf(second).value(0).value(QStringLiteral("name")), QStringLiteral("MikroTik"));
    // A set command that succeeds answers with no rows, which is an empty Reply.
    EXPECT_EQ(resultOf(third), Reply{});
    EXPECT_EQ(router.sim.receivedCommands(),
              (QStringList{QStringLiteral("/ip/arp/print"), QStringLiteral("/system/identity/print"),
                           QStringLiteral("/system/identity/set")}));
    EXPECT_TRUE(c->isUsable()); // a refusal is not a network failure
    EXPECT_TRUE(log.linesStartingWith(QStringLiteral("[ROUTEROS_QUEUE] failed after")).isEmpty());
}

TEST_F(ChannelTest, TimeoutCountsFromTheStartOfTheTurn)
{
    auto c = loggedIn();
    router.sim.addFault(SimFault::delay(9000, QStringLiteral("/ip/arp")));
    router.sim.addFault(SimFault::delay(9500, QStringLiteral("/system/identity")));
    auto slow = startTask(c->talk(words({"/ip/arp/print"})));
    auto queued = startTask(c->talk(words({"/system/identity/print"})));
    // Advances the clock only once the first command has reached the router, so its delay is
    // counted from its own turn.
    ASSERT_TRUE(router.waitForSentences(1));
    clock.advance(9000ms);
    ASSERT_TRUE(spinUntil([&] { return slow.isDone(); }));
    EXPECT_NO_THROW(resultOf(slow));
    // The second sentence reaches the router only after the first reply, which proves the queue
    // holds it back until then.
    ASSERT_TRUE(router.waitForSentences(2));
    clock.advance(9500ms); // 18.5 s after hand-in, 9.5 s into its own turn
    ASSERT_TRUE(spinUntil([&] { return queued.isDone(); }));
    EXPECT_EQ(resultOf(queued).size(), 1);
}

TEST_F(ChannelTest, TimeoutResetsTheChannelAndFailsEverythingQueuedBehindIt)
{
    auto c = loggedIn();
    router.sim.addFault(SimFault::neverAnswer(QStringLiteral("/queue/simple/print")));
    // An explicit 5 s time-out for this one command, in place of the default.
    auto stuck = startTask(c->talk(words({"/queue/simple/print"}), 5s));
    auto behind = startTask(c->talk(words({"/system/identity/print"})));
    ASSERT_TRUE(router.waitForSentences(1));
    // Advancing exactly the time-out fires it. The failure text starts with the exception class
    // name, TimeoutException.
    clock.advance(5000ms);

    const QString timeout = failureOf(stuck);
    EXPECT_TRUE(timeout.startsWith(commandFailed + QStringLiteral("TimeoutException"))) << timeout.toStdString();
    EXPECT_TRUE(timeout.contains(QStringLiteral("Timeout")));
    EXPECT_FALSE(c->isUsable());
    ASSERT_TRUE(spinUntil([&] { return behind.isDone(); }));
    // The queued command is failed as not usable without being sent, as the single received
    // command below confirms.
    EXPECT_EQ(failureOf(behind), commandFailed + QStringLiteral("Exception: ") + notUsable);
    EXPECT_EQ(router.sim.receivedCommands(), QStringList{QStringLiteral("/queue/simple/print")});

    const QStringList queueLines = log.linesStartingWith(QStringLiteral("[ROUTEROS_QUEUE]"));
    EXPECT_TRUE(queueLines.contains(QStringLiteral("[ROUTEROS_QUEUE] start: /queue/simple/print")));
    // Log format: "timeout after <ms>ms: <command> | <failure>", where the failure is the text
    // without the commandFailed prefix.
    EXPECT_TRUE(queueLines.contains(QStringLiteral("[ROUTEROS_QUEUE] timeout after 5000ms: /queue/simple/print | ") +
                                    timeout.mid(commandFailed.size())));
    EXPECT_TRUE(queueLines.contains(QStringLiteral("[ROUTEROS_QUEUE] resetting connection state")));

    // Now unusable: refused at once, without queueing.
    EXPECT_EQ(failureOf(startTask(c->talk(words({"/system/identity/print"})))),
              QStringLiteral("Exception: ") + notUsable);
}

// An external reset() does not cancel the command already at the router. That command waits for
// its own 4 s time-out, and the queued command then fails as not usable without ever being sent.
TEST_F(ChannelTest, ResetFromOutsideLeavesTheOutstandingCommandToItsTimeout)
{
    auto c = loggedIn();
    router.sim.addFault(SimFault::neverAnswer(QStringLiteral("/ip/arp")));
    auto outstanding = startTask(c->talk(words({"/ip/arp/print"}), 4s));
    auto queued = startTask(c->talk(words({"/system/identity/print"})));
    ASSERT_TRUE(router.waitForSentences(1));
    c->reset();
    clock.advance(3999ms);
    EXPECT_FALSE(outstanding.isDone());
    EXPECT_FALSE(queued.isDone()); // its turn comes after the outstanding command's
    clock.advance(1ms);
    EXPECT_TRUE(failureOf(outstanding).contains(QStringLiteral("Timeout")));
    ASSERT_TRUE(spinUntil([&] { return queued.isDone(); }));
    EXPECT_TRUE(failureOf(queued).contains(notUsable));
    EXPECT_EQ(router.sim.receivedCommands(), QStringList{QStringLiteral("/ip/arp/print")});
}

TEST_F(ChannelTest, IsAliveProbesThroughTheQueue)
{
    // A channel that never logged in answers isAlive() with false at once and sends nothing.
    auto unusable = channel();
    EXPECT_FALSE(runTask(unusable->isAlive()));
    EXPECT_TRUE(router.sim.received().isEmpty());

    auto c = loggedIn();
    // On a logged-in channel the probe is an ordinary /system/identity/print that goes through the
    // same queue.
    EXPECT_TRUE(runTask(c->isAlive()));
    EXPECT_EQ(router.sim.receivedCommands(), QStringList{QStringLiteral("/system/identity/print")});

    router.sim.addFault(SimFault::neverAnswer(QStringLiteral("/system/identity")));
    auto probe = startTask(c->isAlive());
    // Two sentences, because the first probe's sentence is already on record.
    ASSERT_TRUE(router.waitForSentences(2));
    // The probe waits 3000 ms. Its time-out yields false, resets the channel and logs exactly one
    // "isAlive failed" line.
    clock.advance(2999ms);
    EXPECT_FALSE(probe.isDone());
    clock.advance(1ms);
    EXPECT_EQ(resultOf(probe), false);
    EXPECT_FALSE(c->isUsable());
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[ROUTEROS_QUEUE] isAlive failed: TimeoutException")).size(), 1);
}

TEST_F(ChannelTest, ConnectionClosedByTheRouterShowsAsNetworkError)
{
    auto c = loggedIn();
    // closeAfter lets the router answer and then close the connection, so this first command still
    // succeeds.
    router.sim.addFault(SimFault::closeAfter(QStringLiteral("/system/identity")));
    EXPECT_EQ(runTask(c->talk(words({"/system/identity/print"}))).size(), 1);
    ASSERT_TRUE(spinUntil([&] { return router.sim.openConnections() == 0; }));
    spinUntil([] { return false; }, 50ms); // let the client see the close

    // The next command fails at once, with no clock advance, as "Socket is not open.". It is
    // logged as failed after 0 ms, and the channel becomes unusable.
    const QString failure = failureOf(startTask(c->talk(words({"/system/identity/print"}))));
    EXPECT_EQ(failure, commandFailed + QStringLiteral("Socket is not open."));
    EXPECT_FALSE(c->isUsable());
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[ROUTEROS_QUEUE] failed after 0ms: /system/identity/print | "
                                                   "Socket is not open."))
                  .size(),
              1);
}

// A reply cut short by the router, or one that breaks the protocol or its limits, fails its command at once (the
// clock does not move) as a network failure: the channel is reset and the next command reconnects.
TEST_F(ChannelTest, BrokenRepliesFailAtOnceAsNetworkFailures)
{
    struct Case {
        const char *name;
        SimFault fault;
        QString failure;
    };
    // Each expected failure is a prefix, checked with startsWith. For the early close only the
    // exception class name is fixed. The word limit is 16 * 1024 * 1024 = 16777216 bytes:
    // 4294967295, the largest 32-bit length, and 16777217 are both rejected.
    const Case cases[] = {
        {"router closes before replying", SimFault::closeBefore(QStringLiteral("/ip/arp")),
         QStringLiteral("SocketException: ")},
        {"reserved length byte", SimFault::malformedLength(QStringLiteral("/ip/arp")),
         QStringLiteral("RouterOS protocol error: malformed reply: reserved length byte 0xF8")},
        {"fatal without done", SimFault::fatal(QStringLiteral("session terminated on request"), QStringLiteral("/ip/arp")),
         QStringLiteral("SocketException: the router ended the session: session terminated on request")},
        {"a word announced as 4 GiB", SimFault::hostile(SimFaultKind::GiantWord, 0, QStringLiteral("/ip/arp")),
         QStringLiteral("RouterOS protocol error: reply too large: a word of 4294967295 bytes (at most 16777216)")},
        {"a word just over the limit", SimFault::hostile(SimFaultKind::GiantWord, 16 * 1024 * 1024 + 1, QStringLiteral("/ip/arp")),
         QStringLiteral("RouterOS protocol error: reply too large: a word of 16777217 bytes (at most 16777216)")},
        {"a sentence of a million and one words", SimFault::hostile(SimFaultKind::ManyWords, 0, QStringLiteral("/ip/arp")),
         QStringLiteral("RouterOS protocol error: reply too large: a sentence of more than 1000000 words")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new logged-in channel per case, because the previous case left its channel reset.
        auto channel = loggedIn();
        router.sim.addFault(c.fault);
        auto pending = startTask(channel->talk(words({"/ip/arp/print"})));
        // Spins without moving the manual clock. Completion therefore shows the failure was
        // immediate and not a time-out.
        ASSERT_TRUE(spinUntil([&] { return pending.isDone(); }));
        const QString failure = failureOf(pending);
        EXPECT_TRUE(failure.startsWith(commandFailed + c.failure)) << failure.toStdString();
        EXPECT_FALSE(channel->isUsable());
        EXPECT_TRUE(log.contains(QStringLiteral("[ROUTEROS_QUEUE] resetting connection state")));
        log.clear();
    }
}

// A hostile router (rows without end, a word announced as 4 GiB, a sentence of a million and one words) gets a
// clear error, and no pass of the event loop takes over 50 ms meanwhile: a window on this loop stays responsive.
TEST_F(ChannelTest, AHostileRouterIsCutOffWithoutStallingTheEventLoop)
{
    struct Case {
        SimFaultKind kind;
        QString failure;
    };
    const Case cases[] = {
        {SimFaultKind::ManyWords, QStringLiteral("reply too large: a sentence of more than 1000000 words")},
        {SimFaultKind::GiantWord, QStringLiteral("reply too large: a word of 4294967295 bytes")},
        {SimFaultKind::Endless, QStringLiteral("reply too large: over 67108864 bytes in one reply")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.kind));
        auto channel = loggedIn();
        router.sim.addFault(SimFault::hostile(c.kind, 0, QStringLiteral("/ip/arp")));
        auto pending = startTask(channel->talk(words({"/ip/arp/print"})));
        qint64 longestPassMs = 0;
        QElapsedTimer watchdog;
        watchdog.start();
        // Pumps the event loop in passes of at most 5 ms of waiting, recording the longest pass.
        // The 30 s wall-clock watchdog ends the loop if the channel never gives up.
        while (!pending.isDone() && watchdog.elapsed() < 30'000) {
            QElapsedTimer pass;
            pass.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            longestPassMs = std::max(longestPassMs, pass.elapsed());
        }
        ASSERT_TRUE(pending.isDone());
        const QString failure = failureOf(pending);
        EXPECT_TRUE(failure.contains(c.failure)) << failure.toStdString();
        QThreadPool::globalInstance()->waitForDone(); // a cut-off reply is freed there: not in the next case's time
        // A bound for the optimised program; the sanitizers' unoptimised build only reports its figure.
        if (!builtWithSanitizers) {
            // No single pass of the event loop may take 50 ms or more while the hostile reply is
            // being read and cut off.
            EXPECT_LT(longestPassMs, 50);
        }
        std::printf("longest event-loop pass: %lld ms (%lld ms in all)\n", static_cast<long long>(longestPassMs),
                    static_cast<long long>(watchdog.elapsed()));
    }
}

// A reply that trickles in a byte every 100 ms still completes when it is short, and ends with the time-out when
// it is not: the time-out is the last resort.
TEST_F(ChannelTest, ATricklingReplyCompletesOrTimesOut)
{
    auto channel = loggedIn();
    // The hostile Trickle fault's argument of 100 makes the simulator send one byte per 100 ms of
    // the shared clock. The loop steps the clock in 100 ms increments for at most 200 steps, or 20
    // s, with 2 ms of real event processing per step.
    const auto trickle = [&](const QStringList &command, Milliseconds timeout) {
        router.sim.addFault(SimFault::hostile(SimFaultKind::Trickle, 100, command.first()));
        auto pending = startTask(channel->talk(command, timeout));
        // The simulator's clock is the test's: each step sends one byte, which the loop then carries over.
        for (int step = 0; step < 200 && !pending.isDone(); ++step) {
            clock.advance(100ms);
            spinUntil([] { return false; }, 2ms);
        }
        return pending;
    };
    // A 10 s time-out covers about 100 trickled bytes, and the identity reply completes within it.
    const auto identity = trickle(words({"/system/identity/print"}), 10s);
    ASSERT_TRUE(identity.isDone());
    EXPECT_TRUE(resultOf(identity).value(0).contains(QStringLiteral("name")));

    // A 3 s time-out covers only about 30 bytes, too few for the longer DHCP server listing, so it
    // ends with the time-out.
    auto longer = trickle(words({"/ip/dhcp-server/print"}), 3s);
    ASSERT_TRUE(longer.isDone());
    EXPECT_TRUE(failureOf(longer).contains(QStringLiteral("Timeout")));
}

TEST_F(ChannelTest, OddButValidRepliesComplete)
{
    auto c = loggedIn();
    // Puts one ARP row in the simulated table so that each print below returns exactly one row.
    router.sim.router()
        .table(QStringLiteral("/ip/arp"))
        ->insert({{QStringLiteral("address"), QStringLiteral("192.168.88.20")},
                  {QStringLiteral("mac-address"), QStringLiteral("AA:BB:CC:00:11:22")}});

    // The reply arrives cut into pieces, so the reader must join words and sentences across
    // several reads.
    router.sim.addFault(SimFault::pieces(1, QStringLiteral("/ip/arp")));
    const Reply split = runTask(c->talk(words({"/ip/arp/print"})));
    ASSERT_EQ(split.size(), 1);
    EXPECT_EQ(split[0].value(QStringLiteral("mac-address")), QStringLiteral("AA:BB:CC:00:11:22"));

    router.sim.addFault(SimFault::invalidUtf8(QStringLiteral("/ip/arp")));
    const Reply legacy = runTask(c->talk(words({"/ip/arp/print"})));
    ASSERT_EQ(legacy.size(), 1);
    // Not UTF-8: read in Windows-1256 when the channel is given no other code page ("سلام علي", Arabic yeh).
    EXPECT_EQ(legacy[0].value(QStringLiteral("comment")),
              QStringLiteral("\u0633\u0644\u0627\u0645 \u0639\u0644\u064A"));

    // With emptyReplies the router sends no data rows. A print whose query matches nothing gives
    // an empty Reply.
    router.sim.router().options().emptyReplies = true;
    EXPECT_EQ(runTask(c->talk(words({"/ip/arp/print", "?address=10.9.9.9"}))), Reply{});
    // An add answers with a single row holding only "ret", the id the simulator gave the new
    // entry.
    EXPECT_EQ(runTask(c->talk(words({"/ip/arp/add", "=address=192.168.88.30", "=mac-address=AA:BB:CC:00:11:33"}))),
              (Reply{ReplyRow{{QStringLiteral("ret"), QStringLiteral("*2")}}}));
    EXPECT_TRUE(c->isUsable());
}

TEST_F(ChannelTest, TlsIsVerifiedAgainstTheTrustStore)
{
    // A separate simulator with TLS and an account allowed "api" and "read", since the fixture's
    // router is plain TCP.
    RouterSimulator tlsRouter;
    tlsRouter.setTls(runTask(generateSimTlsIdentity(), 30s));
    tlsRouter.router().addAccount(
        {SimulatedRouter::user, SimulatedRouter::password, {QStringLiteral("api"), QStringLiteral("read")}});
    tlsRouter.listen();
    const RouterEndpoint endpoint{QStringLiteral("127.0.0.1"), tlsRouter.port(), SimulatedRouter::user,
                                  SimulatedRouter::password, true};
    auto untrusted = RouterOSClientV2::create(endpoint, clock);
    // The generated certificate is not in the default trust store, so verification fails and
    // login() returns false.
    EXPECT_FALSE(runTask(untrusted->login()));

    // Trusting the router's certificate the way a system store would makes the same log-in work.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    // Changes the process-wide default SSL configuration, which is also what the new client below
    // runs its log-in with.
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(tlsRouter.tls().certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    auto trusted = RouterOSClientV2::create(endpoint, clock);
    const bool accepted = runTask(trusted->login());
    // Restored before the ASSERT: a failing ASSERT returns at once and would otherwise leave the
    // extra CA trusted for later tests.
    QSslConfiguration::setDefaultConfiguration(saved);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(runTask(trusted->talk(words({"/system/identity/print"}))).size(), 1);
}
