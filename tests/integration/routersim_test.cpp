#include "manual_clock.h"
#include "router_simulator.h"
#include "routersim_wire_client.h"
#include "run_task.h"
#include "sim_network.h"
#include "sim_scenario.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// A menu row from plain text pairs.
SimRow row(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    SimRow result;
    for (const auto &[name, value] : pairs) {
        result.append({QString::fromUtf8(name), QString::fromUtf8(value)});
    }
    return result;
}

using Sentences = QList<QStringList>;

QStringList words(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *word : list) {
        result.append(QString::fromUtf8(word));
    }
    return result;
}

const QStringList done{QStringLiteral("!done")};

Sentences trapped(const char *message)
{
    return {{QStringLiteral("!trap"), QStringLiteral("=message=") + QString::fromUtf8(message)}, done};
}

// The ".id" of every "!re" of a reply, in order.
QStringList idsOf(const Sentences &reply)
{
    QStringList ids;
    for (const QStringList &sentence : reply) {
        if (sentence.value(0) == QLatin1String("!re")) {
            for (const QString &word : sentence) {
                if (word.startsWith(QLatin1String("=.id="))) {
                    ids.append(word.mid(5));
                }
            }
        }
    }
    return ids;
}

// The values of one attribute over the "!re" sentences of a reply.
QStringList valuesOf(const Sentences &reply, const QString &name)
{
    QStringList values;
    const QString prefix = QLatin1Char('=') + name + QLatin1Char('=');
    for (const QStringList &sentence : reply) {
        for (const QString &word : sentence) {
            if (sentence.value(0) == QLatin1String("!re") && word.startsWith(prefix)) {
                values.append(word.mid(prefix.size()));
            }
        }
    }
    return values;
}

const QString admin = QStringLiteral("admin");
const QString adminPassword = QStringLiteral("secret-for-tests");

// A router with a full account, a read-only account and one without the api policy, on a free port.
struct RouterSimTest : ::testing::Test {
    ManualClock clock; // outlives the simulator, whose delayed replies hold its timers
    RouterSimulator sim;

    RouterSimTest()
    {
        sim.setClock(clock);
        SimRouter &router = sim.router();
        router.addAccount({admin, adminPassword, words({"read", "write", "api", "test"})});
        router.addAccount({QStringLiteral("viewer"), QStringLiteral("viewer-pw"), words({"read", "api"})});
        router.addAccount({QStringLiteral("ftp"), QStringLiteral("ftp-pw"), words({"read", "ftp"})});
        sim.listen();
    }

    std::unique_ptr<WireClient> client()
    {
        auto c = std::make_unique<WireClient>(sim.port());
        EXPECT_TRUE(c->connected());
        return c;
    }

    std::unique_ptr<WireClient> loggedIn(const QString &user = admin, const QString &password = adminPassword)
    {
        auto c = client();
        EXPECT_TRUE(c->login(user, password));
        return c;
    }

    // A menu with plain properties, so query cases read clearly.
    SimTable &things()
    {
        SimTable &table = sim.router().addTable({QStringLiteral("/test/thing"),
                                                 words({"name", "size", "kind", "comment", "disabled"}),
                                                 words({"disabled"}),
                                                 {},
                                                 false});
        table.insert(row({{"name", "alpha"}, {"size", "9"}, {"kind", "phone"}, {"comment", "x"}}));
        table.insert(row({{"name", "beta"}, {"size", "10"}, {"kind", "laptop"}}));
        table.insert(row({{"name", "gamma"}, {"size", "100"}, {"kind", "phone"}}));
        table.insert(row({{"name", "delta"}, {"kind", "tv"}}));
        return table;
    }
};
} // namespace

TEST_F(RouterSimTest, LogInIsRequiredAndJudgedLikeRouterOs)
{
    struct Case {
        const char *what;
        QStringList login;
        Sentences reply;
    };
    const Case cases[] = {
        {"right password", words({"/login", "=name=admin", "=password=secret-for-tests"}), {done}},
        {"wrong password", words({"/login", "=name=admin", "=password=nope"}),
         trapped("invalid user name or password (6)")},
        {"unknown user", words({"/login", "=name=root", "=password=secret-for-tests"}),
         trapped("invalid user name or password (6)")},
        {"no password word", words({"/login", "=name=admin"}), trapped("invalid user name or password (6)")},
        {"account without the api policy", words({"/login", "=name=ftp", "=password=ftp-pw"}),
         trapped("not enough permissions (9)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto wire = client();
        EXPECT_EQ(wire->talk(words({"/system/identity/print"})), trapped("not logged in"));
        EXPECT_EQ(wire->talk(c.login), c.reply);
        const Sentences identity = wire->talk(words({"/system/identity/print"}));
        const Sentences expected =
            c.reply == Sentences{done} ? Sentences{words({"!re", "=name=MikroTik"}), done} : trapped("not logged in");
        EXPECT_EQ(identity, expected);
    }

    // A read-only account reads but does not write.
    auto viewer = loggedIn(QStringLiteral("viewer"), QStringLiteral("viewer-pw"));
    EXPECT_EQ(viewer->talk(words({"/system/identity/print"})).size(), 2);
    EXPECT_EQ(viewer->talk(words({"/system/identity/set", "=name=x"})), trapped("not enough permissions (9)"));
}

TEST_F(RouterSimTest, LegacyLogInAnswersWithAChallengeAndAcceptsItsResponse)
{
    sim.router().options().legacyLogin = true;
    auto wire = client();
    const Sentences challenge = wire->talk(words({"/login", "=name=admin", "=password=secret-for-tests"}));
    ASSERT_EQ(challenge.size(), 1);
    ASSERT_EQ(challenge[0].size(), 2);
    EXPECT_EQ(challenge[0][0], QStringLiteral("!done"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^=ret=[0-9a-f]{32}$")).match(challenge[0][1]).hasMatch());
    // The challenge is not a log-in: a client that takes it for one is refused next.
    EXPECT_EQ(wire->talk(words({"/system/identity/print"})), trapped("not logged in"));

    const QByteArray bytes = QByteArray::fromHex(challenge[0][1].mid(5).toLatin1());
    const QByteArray md5 = QCryptographicHash::hash(QByteArray(QByteArray(1, '\0') + adminPassword.toUtf8() + bytes),
                                                    QCryptographicHash::Md5);
    const QString response = QStringLiteral("=response=00") + QString::fromLatin1(md5.toHex());
    EXPECT_EQ(wire->talk({QStringLiteral("/login"), QStringLiteral("=name=admin"), response}), Sentences{done});
    EXPECT_EQ(wire->talk(words({"/system/identity/print"})).size(), 2);
}

TEST_F(RouterSimTest, PrintListsRowsWithIdsOrOnlyTheAskedProperties)
{
    things();
    auto wire = loggedIn();
    const Sentences all = wire->talk(words({"/test/thing/print"}));
    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(all[0], words({"!re", "=.id=*1", "=name=alpha", "=size=9", "=kind=phone", "=comment=x"}));
    EXPECT_EQ(all[3], words({"!re", "=.id=*4", "=name=delta", "=kind=tv"}));
    EXPECT_EQ(all[4], done);

    // Listed order, no ".id" unless listed, and a property an item lacks is simply absent.
    const Sentences some = wire->talk(words({"/test/thing/print", "=.proplist=size,.id,missing"}));
    EXPECT_EQ(some, (Sentences{words({"!re", "=size=9", "=.id=*1"}), words({"!re", "=size=10", "=.id=*2"}),
                               words({"!re", "=size=100", "=.id=*3"}), words({"!re", "=.id=*4"}), done}));

    // Single-item menus print one row without ".id"; set changes that row.
    EXPECT_EQ(wire->talk(words({"/system/identity/set", "=name=Home-AP"})), Sentences{done});
    EXPECT_EQ(wire->talk(words({"/system/identity/print"})), (Sentences{words({"!re", "=name=Home-AP"}), done}));
    EXPECT_EQ(wire->talk(words({"/test/thing/print", "=count-only="})), (Sentences{words({"!done", "=ret=4"})}));
}

TEST_F(RouterSimTest, QueriesSelectRowsAsTheApiManualDescribes)
{
    things(); // *1 alpha 9 phone (comment), *2 beta 10 laptop, *3 gamma 100 phone, *4 delta tv (no size)
    struct Case {
        QStringList query;
        QStringList ids;
    };
    const Case cases[] = {
        {{}, words({"*1", "*2", "*3", "*4"})},
        {words({"?kind=phone"}), words({"*1", "*3"})},
        {words({"?=kind=phone"}), words({"*1", "*3"})},
        {words({"?=.id=*2"}), words({"*2"})},
        {words({"?comment"}), words({"*1"})},
        {words({"?-size"}), words({"*4"})},
        {words({"?comment="}), words({"*2", "*3", "*4"})},
        // Numbers compare as numbers (text would put "9" after "10" and "100")...
        {words({"?<size=10"}), words({"*1"})},
        {words({"?>size=9"}), words({"*2", "*3"})},
        // ...other values as text; an absent property never compares.
        {words({"?>name=c"}), words({"*3", "*4"})},
        {words({"?<kind=m"}), words({"*2"})},
        // Several query words without "?#" must all hold.
        {words({"?kind=phone", "?>size=50"}), words({"*3"})},
        {words({"?kind=phone", "?kind=tv", "?#|"}), words({"*1", "*3", "*4"})},
        {words({"?kind=phone", "?#!"}), words({"*2", "*4"})},
        {words({"?kind=phone", "?>size=50", "?#&!"}), words({"*1", "*2", "*4"})},
        {words({"?kind=phone", "?kind=laptop", "?#|", "?-comment", "?#&"}), words({"*2", "*3"})},
        // "." duplicates the top; an index at the end of the word keeps only that value.
        {words({"?kind=phone", "?#.!|"}), words({"*1", "*2", "*3", "*4"})},
        {words({"?kind=tv", "?kind=phone", "?#1"}), words({"*4"})},
        // An index followed by more operations pushes a copy: [phone, tv, phone] -> [phone, tv|phone].
        {words({"?kind=phone", "?kind=tv", "?#1|"}), words({"*1", "*3"})},
    };
    auto wire = loggedIn();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.join(QLatin1Char(' ')).toStdString());
        const Sentences reply = wire->talk(QStringList{QStringLiteral("/test/thing/print")} + c.query);
        EXPECT_EQ(idsOf(reply), c.ids);
        EXPECT_EQ(reply.last(), done);
    }
}

TEST_F(RouterSimTest, AddSetAndRemoveKeepRouterOsIds)
{
    auto wire = loggedIn();
    QStringList rets;
    for (int i = 0; i < 10; ++i) {
        const Sentences added = wire->talk({QStringLiteral("/ip/arp/add"), QStringLiteral("=address=10.0.0.%1").arg(i),
                                            QStringLiteral("=interface=bridge")});
        ASSERT_EQ(added.size(), 1);
        rets.append(added[0].value(1));
    }
    EXPECT_EQ(rets.first(), QStringLiteral("=ret=*1"));
    EXPECT_EQ(rets.last(), QStringLiteral("=ret=*A")); // hexadecimal, upper case

    // Ids are never reused after a remove.
    EXPECT_EQ(wire->talk(words({"/ip/arp/remove", "=.id=*A"})), Sentences{done});
    EXPECT_EQ(wire->talk(words({"/ip/arp/add", "=address=10.0.0.99"})), Sentences{words({"!done", "=ret=*B"})});

    // An added item starts from the menu's defaults; booleans read as this router prints them.
    EXPECT_EQ(wire->talk(words({"/ip/arp/print", "?.id=*B", "=.proplist=address,dynamic,complete"})),
              (Sentences{words({"!re", "=address=10.0.0.99", "=dynamic=false", "=complete=true"}), done}));

    EXPECT_EQ(wire->talk(words({"/ip/arp/set", "=.id=*2", "=comment=printer", "=published=yes"})), Sentences{done});
    EXPECT_EQ(wire->talk(words({"/ip/arp/set", "=numbers=*3,*4", "=interface=ether2"})), Sentences{done});
    EXPECT_EQ(wire->talk(words({"/ip/arp/print", "?interface=ether2"})).size(), 3);
    EXPECT_EQ(wire->talk(words({"/ip/arp/print", "?.id=*2", "=.proplist=comment,published"})),
              (Sentences{words({"!re", "=comment=printer", "=published=true"}), done}));

    EXPECT_EQ(wire->talk(words({"/ip/arp/remove", "=numbers=*1,*2"})), Sentences{done});
    EXPECT_EQ(idsOf(wire->talk(words({"/ip/arp/print", "?<address=10.0.0.4"}))), words({"*3", "*4"}));

    // Items with a name can be named by it; disable and enable flip "disabled".
    things();
    EXPECT_EQ(wire->talk(words({"/test/thing/disable", "=numbers=beta"})), Sentences{done});
    EXPECT_EQ(idsOf(wire->talk(words({"/test/thing/print", "?disabled=true"}))), words({"*2"}));
}

TEST_F(RouterSimTest, RefusalsAreTrapsFollowedByDone)
{
    sim.router().setCommandTrap(QStringLiteral("/system/routerboard"), QStringLiteral("no such command prefix"));
    struct Case {
        QStringList command;
        const char *message;
    };
    const Case cases[] = {
        {words({"/ip/arp/set", "=.id=*99", "=comment=x"}), "no such item"},
        {words({"/ip/arp/set", "=comment=x"}), "no such item"},
        {words({"/ip/arp/remove", "=numbers=*1,*99"}), "no such item"},
        {words({"/ip/arp/add", "=colour=red"}), "unknown parameter colour"},
        {words({"/ip/arp/frobnicate"}), "no such command"},
        {words({"/system/identity/add", "=name=x"}), "no such command"},
        {words({"/ip/nowhere/print"}), "no such command prefix"},
        {words({"/system/routerboard/print"}), "no such command prefix"},
        {words({"/ip/arp/print", "?#&"}), "invalid query operation: #&"},
    };
    auto wire = loggedIn();
    EXPECT_EQ(wire->talk(words({"/ip/arp/add", "=address=10.0.0.1"})).size(), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(wire->talk(c.command), trapped(c.message));
    }
    // A refused remove of several ids removes none of them.
    EXPECT_EQ(wire->talk(words({"/ip/arp/print", "=count-only="})), Sentences{words({"!done", "=ret=1"})});
}

TEST_F(RouterSimTest, TagsRideOnEverySentenceOfTheirCommandOnly)
{
    things();
    sim.router().options().emptyReplies = true;
    auto wire = loggedIn();
    const QStringList commands[] = {
        words({"/test/thing/print", ".tag=rows"}),
        words({"/test/thing/print", "?kind=radio", ".tag=none"}),
        words({"/test/thing/add", "=name=epsilon", ".tag=added"}),
        words({"/test/thing/set", "=.id=*99", ".tag=refused"}),
    };
    for (const QStringList &command : commands) {
        const QString tagWord = command.last();
        SCOPED_TRACE(tagWord.toStdString());
        const Sentences reply = wire->talk(command);
        ASSERT_FALSE(reply.isEmpty());
        for (const QStringList &sentence : reply) {
            EXPECT_EQ(sentence.count(tagWord), 1) << sentence.join(QLatin1Char(' ')).toStdString();
        }
    }
    for (const QStringList &sentence : wire->talk(words({"/test/thing/print"}))) {
        for (const QString &word : sentence) {
            EXPECT_FALSE(word.startsWith(QLatin1String(".tag")));
        }
    }
}

TEST_F(RouterSimTest, EmptyIsSentOnlyWhenAskedForAndNothingMatched)
{
    things();
    auto wire = loggedIn();
    const QStringList nothing = words({"/test/thing/print", "?kind=radio"});
    EXPECT_EQ(wire->talk(nothing), Sentences{done});
    sim.router().options().emptyReplies = true;
    EXPECT_EQ(wire->talk(nothing), (Sentences{words({"!empty"}), done}));
    EXPECT_EQ(wire->talk(words({"/test/thing/print", "?kind=tv"})).size(), 2);
}

TEST_F(RouterSimTest, SpecialCommandsRunBeforeTheGenericVerbs)
{
    SimRouter &router = sim.router();
    router.table(QStringLiteral("/ip/dhcp-server/lease"))
        ->insert(row({{"address", "192.168.88.20"}, {"mac-address", "AA:BB:CC:00:11:22"}, {"dynamic", "true"}}));
    router.addCommand(QStringLiteral("/test/thing/print"), QStringLiteral("write"), [](SimRequest &request) {
        request.reply.re({{"who", request.session.user.toUtf8()}});
        request.reply.done();
    });
    things();
    auto wire = loggedIn();
    EXPECT_EQ(wire->talk(words({"/ip/dhcp-server/lease/make-static", "=numbers=*1"})), Sentences{done});
    EXPECT_EQ(valuesOf(wire->talk(words({"/ip/dhcp-server/lease/print"})), QStringLiteral("dynamic")),
              words({"false"}));
    EXPECT_EQ(wire->talk(words({"/test/thing/print"})), (Sentences{words({"!re", "=who=admin"}), done}));
    auto viewer = loggedIn(QStringLiteral("viewer"), QStringLiteral("viewer-pw"));
    EXPECT_EQ(viewer->talk(words({"/test/thing/print"})), trapped("not enough permissions (9)"));
}

TEST_F(RouterSimTest, FaultsThatShapeOrEndTheReply)
{
    struct Case {
        const char *what;
        SimFault fault;
        bool loggedIn;
        QStringList command;
        Sentences reply;
        bool closed;
    };
    const QStringList identity = words({"/system/identity/print"});
    const QStringList login = words({"/login", "=name=admin", "=password=secret-for-tests"});
    const Sentences identityReply{words({"!re", "=name=MikroTik"}), done};
    const Case cases[] = {
        {"trap", SimFault::trap(QStringLiteral("failure: busy"), QStringLiteral("/system/identity")), true, identity,
         trapped("failure: busy"), false},
        {"close after the reply", SimFault::closeAfter(QStringLiteral("/system/identity")), true, identity,
         identityReply, true},
        {"close before the reply", SimFault::closeBefore(QStringLiteral("/system/identity")), true, identity, {}, true},
        {"fatal",
         SimFault::fatal(QStringLiteral("too many commands"), QStringLiteral("/system")),
         true,
         identity,
         {words({"!fatal", "too many commands"})},
         true},
        {"refused log-in", SimFault::refuseLogin(), false, login, trapped("invalid user name or password (6)"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto wire = c.loggedIn ? loggedIn() : client();
        sim.addFault(c.fault);
        EXPECT_EQ(wire->talk(c.command), c.reply);
        if (c.closed) {
            EXPECT_TRUE(wire->waitClosed());
        } else {
            // Once only: the same command is served normally next.
            EXPECT_EQ(wire->talk(c.command), c.loggedIn ? identityReply : Sentences{done});
            EXPECT_FALSE(wire->closed());
        }
        EXPECT_EQ(sim.armedFaults(), 0);
    }
}

TEST_F(RouterSimTest, DelayedAndUnansweredCommandsAreOvertakenByLaterOnes)
{
    auto wire = loggedIn();
    sim.addFault(SimFault::delay(5000, QStringLiteral("/system/identity")));
    sim.addFault(SimFault::neverAnswer(QStringLiteral("/system/resource")));
    wire->send(words({"/system/identity/print", ".tag=slow"}));
    wire->send(words({"/system/resource/print", ".tag=lost"}));
    EXPECT_EQ(wire->talk(words({"/ip/arp/print", ".tag=probe"})), Sentences{words({"!done", ".tag=probe"})});

    clock.advance(4999ms);
    EXPECT_EQ(wire->talk(words({"/ip/arp/print", ".tag=probe2"})).size(), 1);
    EXPECT_TRUE(wire->pending().isEmpty()); // nothing from "slow" or "lost" yet

    clock.advance(1ms);
    EXPECT_EQ(wire->reply(QStringLiteral("slow")),
              (Sentences{words({"!re", ".tag=slow", "=name=MikroTik"}), words({"!done", ".tag=slow"})}));
    EXPECT_EQ(wire->talk(words({"/ip/arp/print", ".tag=probe3"})).size(), 1);
    EXPECT_TRUE(wire->pending().isEmpty()); // "lost" never comes
}

TEST_F(RouterSimTest, PiecesArriveAsSeparateReadsAndDecodeToTheSameReply)
{
    auto wire = loggedIn();
    const QStringList print = words({"/system/identity/print"});
    const Sentences whole = wire->talk(print);
    const qsizetype before = wire->readSizes().size();
    const qsizetype bytesBefore = wire->received().size();

    sim.addFault(SimFault::pieces(3, QStringLiteral("/system/identity")));
    EXPECT_EQ(wire->talk(print), whole);
    const QList<qsizetype> reads = wire->readSizes().mid(before);
    const qsizetype replyBytes = wire->received().size() - bytesBefore;
    EXPECT_EQ(reads.size(), (replyBytes + 2) / 3);
    for (const qsizetype size : reads) {
        EXPECT_LE(size, 3);
    }
}

TEST_F(RouterSimTest, CorruptRepliesReachTheWireAsAsked)
{
    sim.router().table(QStringLiteral("/ip/arp"))->insert(row({{"address", "10.0.0.1"}, {"comment", "fine"}}));
    auto wire = loggedIn();

    sim.addFault(SimFault::invalidUtf8(QStringLiteral("/ip/arp")));
    const Sentences legacy = wire->talk(words({"/ip/arp/print", "=.proplist=address,comment"}));
    EXPECT_TRUE(wire->received().contains(QByteArray("=comment=\xD3\xE1\xC7\xE3 \xDA\xE1\xED")));
    ASSERT_EQ(legacy.size(), 2);
    EXPECT_EQ(legacy[0].value(1), QStringLiteral("=address=10.0.0.1"));
    EXPECT_TRUE(legacy[0].value(2).contains(QChar(0xFFFD)));

    const qsizetype at = wire->received().size();
    sim.addFault(SimFault::malformedLength(QStringLiteral("/ip/arp")));
    wire->send(words({"/ip/arp/print"}));
    ASSERT_TRUE(spinUntil([&] { return wire->decoderBroken(); }));
    EXPECT_EQ(static_cast<quint8>(wire->received().at(at)), 0xF8);
}

TEST_F(RouterSimTest, FaultsHitTheirPrefixForTheirCount)
{
    auto wire = loggedIn();
    sim.addFault(SimFault::trap(QStringLiteral("twice"), QStringLiteral("/ip/arp"), 2));
    sim.addFault(SimFault::trap(QStringLiteral("always"), QStringLiteral("/system/resource"), SimFault::always));
    const QStringList arp = words({"/ip/arp/print"});
    EXPECT_EQ(wire->talk(words({"/system/identity/print"})).size(), 2);
    EXPECT_EQ(wire->talk(arp), trapped("twice"));
    EXPECT_EQ(wire->talk(arp), trapped("twice"));
    EXPECT_EQ(wire->talk(arp), Sentences{done});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(wire->talk(words({"/system/resource/print"})), trapped("always"));
    }
    EXPECT_EQ(sim.armedFaults(), 1);

    // Without a prefix a fault hits the very next command, a log-in included.
    sim.clearFaults();
    sim.addFault(SimFault::trap(QStringLiteral("any")));
    auto fresh = client();
    EXPECT_FALSE(fresh->login(admin, adminPassword));
    EXPECT_TRUE(fresh->login(admin, adminPassword));
}

TEST(RouterSimFaultText, CommandLineFormsParse)
{
    struct Case {
        const char *text;
        SimFaultKind kind;
        const char *prefix;
        int times;
        int number;
        const char *message;
    };
    const Case cases[] = {
        {"delay=800@/ip/dhcp-server/lease/print#always", SimFaultKind::Delay, "/ip/dhcp-server/lease/print",
         SimFault::always, 800, ""},
        {"never@/system/identity#2", SimFaultKind::NeverAnswer, "/system/identity", 2, 0, ""},
        {"trap=failure: a=b#once", SimFaultKind::Trap, "", 1, 0, "failure: a=b"},
        {"close-before", SimFaultKind::CloseBefore, "", 1, 0, ""},
        {"close-after@/ip/arp", SimFaultKind::CloseAfter, "/ip/arp", 1, 0, ""},
        {"refuse-login#3", SimFaultKind::RefuseLogin, "/login", 3, 0, ""},
        {"pieces=4", SimFaultKind::Pieces, "", 1, 4, ""},
        {"bad-length", SimFaultKind::MalformedLength, "", 1, 0, ""},
        {"bad-utf8@/ip/dhcp-server/lease", SimFaultKind::InvalidUtf8, "/ip/dhcp-server/lease", 1, 0, ""},
        {"fatal=out of memory", SimFaultKind::Fatal, "", 1, 0, "out of memory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const SimFault fault = SimFault::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(fault.kind, c.kind);
        EXPECT_EQ(fault.prefix, QString::fromUtf8(c.prefix));
        EXPECT_EQ(fault.times, c.times);
        EXPECT_EQ(fault.kind == SimFaultKind::Pieces ? fault.pieceBytes : fault.delayMs, c.number);
        EXPECT_EQ(fault.message, QString::fromUtf8(c.message));
    }
    EXPECT_FALSE(SimFault::parse(QStringLiteral("bad-utf8")).bytes.isEmpty());
    for (const char *bad : {"explode", "delay", "delay=soon", "pieces=0", "trap"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(SimFault::parse(QString::fromUtf8(bad)), AppError);
    }
}

TEST_F(RouterSimTest, TlsRoundTripWithAGeneratedOrGivenCertificate)
{
    const SimTlsIdentity generated = runTask(generateSimTlsIdentity(), 30s);
    QTemporaryDir folder;
    const QString certificatePath = folder.filePath(QStringLiteral("cert.pem"));
    const QString keyPath = folder.filePath(QStringLiteral("key.pem"));
    for (const auto &[path, pem] :
         {std::pair{certificatePath, generated.certificate.toPem()}, std::pair{keyPath, generated.key.toPem()}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pem);
    }
    const SimTlsIdentity loaded = loadSimTlsIdentity(certificatePath, keyPath);
    EXPECT_EQ(loaded.certificate, generated.certificate);
    EXPECT_THROW(loadSimTlsIdentity(folder.filePath(QStringLiteral("absent.pem")), keyPath), AppError);

    for (const SimTlsIdentity &identity : {generated, loaded}) {
        sim.setTls(identity);
        sim.listen();
        ASSERT_TRUE(sim.isTls());
        // The test trusts exactly this certificate; the name 127.0.0.1 is in it.
        WireClient wire(sim.port(), identity.certificate);
        ASSERT_TRUE(wire.connected());
        EXPECT_TRUE(wire.login(admin, adminPassword));
        EXPECT_EQ(wire.talk(words({"/system/identity/print"})), (Sentences{words({"!re", "=name=MikroTik"}), done}));
    }
}

TEST(RouterSimScenario, BuiltInScenariosServeTheirRouter)
{
    struct Case {
        const char *name;
        const char *password;
        const char *identity;
        const char *architecture;
        const char *boardName;
        Sentences routerboard;
        QStringList booleans;
        bool emptyReplies;
    };
    const Case cases[] = {
        {"outdoor-lhg5",
         "lhg5-test-pass",
         "Roof-Link",
         "mipsbe",
         "LHG 5",
         {words({"!re", "=board-name=LHG 5", "=model=RBLHG-5nD"}), done},
         words({"yes", "no"}),
         false},
        {"home-ap",
         "home-ap-test-pass",
         "Home-AP",
         "arm",
         "hAP ac^2",
         {words({"!re", "=board-name=hAP ac^2", "=model=RBD52G-5HacD2HnD"}), done},
         words({"true", "false"}),
         false},
        {"virtual-chr", "chr-test-pass", "Lab-CHR", "x86_64", "CHR", trapped("no such command prefix"),
         words({"true", "false"}), true},
    };
    EXPECT_EQ(builtinSimScenarios(), words({"home-ap", "outdoor-lhg5", "virtual-chr"}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RouterSimulator sim;
        loadSimScenarioFile(sim.router(), QString::fromUtf8(c.name));
        sim.listen();
        WireClient wire(sim.port());
        ASSERT_TRUE(wire.login(admin, QString::fromUtf8(c.password)));
        EXPECT_EQ(valuesOf(wire.talk(words({"/system/identity/print"})), QStringLiteral("name")),
                  QStringList{QString::fromUtf8(c.identity)});
        const Sentences resource =
            wire.talk(words({"/system/resource/print", "=.proplist=architecture-name,board-name,version"}));
        EXPECT_EQ(valuesOf(resource, QStringLiteral("architecture-name")),
                  QStringList{QString::fromUtf8(c.architecture)});
        EXPECT_EQ(valuesOf(resource, QStringLiteral("board-name")), QStringList{QString::fromUtf8(c.boardName)});
        EXPECT_EQ(wire.talk(words({"/system/routerboard/print", "=.proplist=board-name,model"})), c.routerboard);

        const QStringList dynamic = valuesOf(wire.talk(words({"/ip/dhcp-server/lease/print", "=.proplist=dynamic"})),
                                             QStringLiteral("dynamic"));
        EXPECT_FALSE(dynamic.isEmpty());
        for (const QString &value : dynamic) {
            EXPECT_TRUE(c.booleans.contains(value)) << value.toStdString();
        }
        EXPECT_EQ(wire.talk(words({"/ip/arp/print", "?address=203.0.113.1"})).size(), c.emptyReplies ? 2 : 1);
    }
}

TEST(RouterSimScenario, RejectsWhatIsNotAScenarioAndTakesUnknownMenus)
{
    SimRouter router;
    try {
        loadSimScenario(router, "{ not json", QStringLiteral("broken.json"));
        ADD_FAILURE() << "no error";
    } catch (const AppError &error) {
        EXPECT_TRUE(error.text().contains(QStringLiteral("broken.json"))) << error.text().toStdString();
    }
    EXPECT_THROW(loadSimScenarioFile(router, QStringLiteral("no-such-scenario")), AppError);

    loadSimScenario(router, R"({"options": {"booleans": "yes-no"},
        "tables": {"/queue/simple": [{".id": "*1F", "name": "guest", "max-limit": "2M/4M", "disabled": true}]}})",
                    QStringLiteral("queues.json"));
    const SimTable *queues = router.table(QStringLiteral("/queue/simple"));
    ASSERT_NE(queues, nullptr);
    EXPECT_TRUE(queues->knows(QStringLiteral("max-limit")));
    EXPECT_EQ(queues->value(QStringLiteral("*1F"), QStringLiteral("disabled")), QStringLiteral("yes"));
    EXPECT_EQ(queues->value(QStringLiteral("*1F"), QStringLiteral("name")), QStringLiteral("guest"));
}

TEST(RouterSimNetwork, SameSeedSameNetworkThatLooksReal)
{
    auto rows = [](quint32 seed, int devices) {
        SimRouter router;
        router.table(QStringLiteral("/ip/dhcp-server/lease"))->insert(row({{"address", "192.168.88.10"}}));
        generateSimNetwork(router, SimNetworkOptions{devices, seed});
        QList<SimProperties> leases;
        for (const SimItem &item : router.table(QStringLiteral("/ip/dhcp-server/lease"))->items()) {
            leases.append(item.properties);
        }
        return std::pair{leases, router.table(QStringLiteral("/ip/arp"))->items().size()};
    };
    const auto [leases, arpRows] = rows(7, 300);
    EXPECT_EQ(rows(7, 300).first, leases);
    EXPECT_NE(rows(8, 300).first, leases);
    ASSERT_EQ(leases.size(), 301);
    EXPECT_EQ(arpRows, 300);

    QSet<QByteArray> addresses;
    int dynamic = 0;
    const QRegularExpression mac(QStringLiteral("^([0-9A-F]{2}:){5}[0-9A-F]{2}$"));
    for (const SimProperties &properties : leases.mid(1)) {
        SimItem lease{1, properties};
        const QByteArray address = *lease.find("address");
        EXPECT_FALSE(addresses.contains(address)) << address.toStdString();
        addresses.insert(address);
        EXPECT_TRUE(mac.match(QString::fromUtf8(*lease.find("mac-address"))).hasMatch());
        if (*lease.find("status") == "bound") {
            EXPECT_EQ(*lease.find("active-address"), address);
            EXPECT_EQ(*lease.find("active-mac-address"), *lease.find("mac-address"));
            EXPECT_NE(lease.find("expires-after"), nullptr);
        }
        dynamic += *lease.find("dynamic") == "true" ? 1 : 0;
    }
    EXPECT_FALSE(addresses.contains("192.168.88.10")); // taken by the row that was there
    EXPECT_GT(dynamic, 200);
    EXPECT_LT(dynamic, 300);

    EXPECT_EQ(simDuration(0), QStringLiteral("0s"));
    EXPECT_EQ(simDuration(65), QStringLiteral("1m5s"));
    EXPECT_EQ(simDuration(788645), QStringLiteral("1w2d3h4m5s"));
}

TEST_F(RouterSimTest, LargePrintArrivesWhole)
{
    generateSimNetwork(sim.router(), SimNetworkOptions{5000, 3});
    auto wire = loggedIn();
    const Sentences reply = wire->talk(words({"/ip/dhcp-server/lease/print"}));
    ASSERT_EQ(reply.size(), 5001);
    EXPECT_EQ(idsOf(reply).last(), QStringLiteral("*1388"));
    EXPECT_EQ(reply.last(), done);
}

TEST_F(RouterSimTest, RecordsEverySentencePerConnectionAndCountsConnections)
{
    QList<int> signalled;
    QObject::connect(&sim, &RouterSimulator::sentenceReceived, &sim,
                     [&](int id, const QStringList &) { signalled.append(id); });
    auto first = loggedIn();
    auto second = client();
    second->talk(words({"/ip/arp/print", "?address=10.0.0.1"}));
    first->talk(words({"/system/identity/print", ".tag=1"}));
    EXPECT_EQ(sim.acceptedConnections(), 2);
    EXPECT_EQ(sim.openConnections(), 2);

    const QList<int> ids = sim.openConnectionIds();
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(sim.receivedOn(ids[0]), (Sentences{words({"/login", "=name=admin", "=password=secret-for-tests"}),
                                                 words({"/system/identity/print", ".tag=1"})}));
    EXPECT_EQ(sim.receivedOn(ids[1]), (Sentences{words({"/ip/arp/print", "?address=10.0.0.1"})}));
    EXPECT_EQ(sim.receivedCommands(), words({"/login", "/ip/arp/print", "/system/identity/print"}));
    EXPECT_EQ(signalled, (QList<int>{ids[0], ids[1], ids[0]}));

    second.reset();
    ASSERT_TRUE(spinUntil([&] { return sim.openConnections() == 1; }));
    sim.closeConnections();
    EXPECT_TRUE(first->waitClosed());
    ASSERT_TRUE(spinUntil([&] { return sim.openConnections() == 0; }));
    EXPECT_EQ(sim.acceptedConnections(), 2);
}

TEST(RouterSimExecutable, ServesUntilTerminatedAndTakesThePasswordFromTheEnvironment)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TORNVALE_SIM_PASSWORD"), QStringLiteral("env-pass"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TORNVALE_ROUTERSIM_EXE),
                  words({"--port", "0", "--scenario", "virtual-chr", "--user", "tester", "--devices", "3", "--fault",
                         "trap=busy@/ip/arp#once"}));
    ASSERT_TRUE(spinUntil([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; }));
    const QString line = QString::fromUtf8(process.readLine()).trimmed();
    const auto match =
        QRegularExpression(QStringLiteral("^tornvale-routersim listening on 127\\.0\\.0\\.1:(\\d+) \\(tcp\\)$"))
            .match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();

    WireClient wire(static_cast<quint16>(match.captured(1).toUInt()));
    ASSERT_TRUE(wire.login(QStringLiteral("tester"), QStringLiteral("env-pass")));
    EXPECT_EQ(wire.talk(words({"/ip/arp/print"})), trapped("busy"));
    EXPECT_EQ(wire.talk(words({"/ip/dhcp-server/lease/print", "=count-only="})),
              Sentences{words({"!done", "=ret=11"})});

    process.terminate();
    ASSERT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    // No password in the environment: --user is refused rather than served without one.
    environment.remove(QStringLiteral("TORNVALE_SIM_PASSWORD"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TORNVALE_ROUTERSIM_EXE), words({"--port", "0", "--user", "tester"}));
    ASSERT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("TORNVALE_SIM_PASSWORD"));
}
