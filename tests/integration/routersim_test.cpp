/*
 * Integration tests that drive an in-process RouterOS API simulator over real sockets and check,
 * word for word, the sentences it sends back. They also test its scenario loader, network
 * generator, DHCP and ban logic, and its standalone executable. Each socket test builds a
 * simulator, fills its menus with rows, logs a WireClient in, and compares each talk() reply with
 * expected sentences built by the small helpers at the top. Fault tests arm faults before the
 * command they shape, and timing tests move a ManualClock by hand instead of sleeping. Menu tests
 * run once per boolean style, with expected replies whose "<yes>" and "<no>" marks styled() fills
 * in.
 */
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
    // Pairs are appended in the given order and duplicates are kept, so the row holds exactly what
    // the brace list says. Each C string is read as UTF-8, which lets test rows carry non-ASCII
    // text.
    SimRow result;
    for (const auto &[name, value] : pairs) {
        result.append({QString::fromUtf8(name), QString::fromUtf8(value)});
    }
    return result;
}

using Sentences = QList<QStringList>;

QStringList words(std::initializer_list<const char *> list)
{
    // Each C string is converted as UTF-8 and order is kept. An empty list gives an empty
    // QStringList, which the query table uses to mean "no query words".
    QStringList result;
    for (const char *word : list) {
        result.append(QString::fromUtf8(word));
    }
    return result;
}

// Every normally ended reply closes with this sentence. Because whole replies are compared against
// lists ending in it, nothing may follow the last row.
const QStringList done{QStringLiteral("!done")};

Sentences trapped(const char *message)
{
    // A refusal is expected as two sentences: "!trap" with a single "=message=" word, then a plain
    // "!done". For example, trapped("no such item") gives [[!trap, =message=no such item],
    // [!done]]. No ".tag" word is added, so tagged refusals are checked with their own
    // expectations.
    return {{QStringLiteral("!trap"), QStringLiteral("=message=") + QString::fromUtf8(message)}, done};
}

// The ".id" of every "!re" of a reply, in order.
QStringList idsOf(const Sentences &reply)
{
    // Only sentences whose first word is "!re" count, so "!done", "!trap" and "!empty" add
    // nothing. mid(5) drops the five characters of "=.id=", turning "=.id=*1F" into "*1F". A row
    // printed without ".id" adds nothing.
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

// Each "!re" of a reply as its values joined by spaces ("*1 defconf default-dhcp false").
QStringList rowTexts(const Sentences &reply)
{
    // Sentences that are not rows are skipped, so a reply that is only "!done" gives an empty
    // list.
    QStringList rows;
    for (const QStringList &sentence : reply) {
        if (sentence.value(0) != QLatin1String("!re")) {
            continue;
        }
        QStringList values;
        // sentence.mid(1) drops the "!re" word. For each remaining word, indexOf('=', 1) finds the
        // equals sign after the leading one, so "=address-pool=default-dhcp" yields
        // "default-dhcp". A ".tag=x" word yields "x" the same way, because its only '=' lies past
        // index 0.
        for (const QString &word : sentence.mid(1)) {
            values.append(word.mid(word.indexOf(QLatin1Char('='), 1) + 1));
        }
        rows.append(values.join(QLatin1Char(' ')));
    }
    return rows;
}

// The values of one attribute over the "!re" sentences of a reply.
QStringList valuesOf(const Sentences &reply, const QString &name)
{
    QStringList values;
    // The prefix holds both equals signs, so asking for "name" does not pick up "=name-server=..."
    // words. A value that itself contains '=' stays whole: "=comment=a=b" gives "a=b".
    const QString prefix = QLatin1Char('=') + name + QLatin1Char('=');
    for (const QStringList &sentence : reply) {
        for (const QString &word : sentence) {
            // The "!re" check is made per word but depends only on the sentence. So the "=ret="
            // word of a "!done" and the message of a "!trap" are never collected.
            if (sentence.value(0) == QLatin1String("!re") && word.startsWith(prefix)) {
                values.append(word.mid(prefix.size()));
            }
        }
    }
    return values;
}

// These are the name and password of the full-rights account that both the fixture and
// StyledRouter create. The login cases and the legacy challenge hash reuse the same constants, so
// their expectations follow any change here.
const QString admin = QStringLiteral("admin");
const QString adminPassword = QStringLiteral("secret-for-tests");

// Expected sentences for either boolean style: "<yes>" and "<no>" stand for the router's words.
Sentences styled(Sentences sentences, const char *yes, const char *no)
{
    // The sentences are taken by value, so the caller's expectations stay untouched and each call
    // returns its own copy. Both replace calls run on every word, and a word without either mark
    // comes out unchanged.
    for (QStringList &sentence : sentences) {
        for (QString &word : sentence) {
            // With the yes/no style "=disabled=<no>" becomes "=disabled=no"; with true/false it
            // becomes "=disabled=false". Words such as "=authoritative=yes" carry no mark, so they
            // read the same under both styles.
            word.replace(QLatin1String("<yes>"), QLatin1String(yes)).replace(QLatin1String("<no>"), QLatin1String(no));
        }
    }
    return sentences;
}

// Pairs a simulator boolean style with the words a client should read for true and false in that
// style. One table of expected replies can then serve both styles.
struct BoolStyle {
    SimBoolStyle style;
    const char *yes;
    const char *no;
};
// RouterOS 7 and RouterOS 6.
const BoolStyle boolStyles[] = {{SimBoolStyle::TrueFalse, "true", "false"}, {SimBoolStyle::YesNo, "yes", "no"}};

// A router with one full account that prints booleans in `style`, served on a free port.
struct StyledRouter {
    // No ManualClock is set on this simulator, unlike the fixture's, so tests that need timing use
    // RouterSimTest instead.
    RouterSimulator sim;

    explicit StyledRouter(SimBoolStyle style)
    {
        // The style is set before the account is added and the port is opened, so every reply on
        // this router uses it, including the first one.
        sim.router().options().boolStyle = style;
        sim.router().addAccount({admin, adminPassword, words({"read", "write", "api"})});
        sim.listen();
    }

    // The table pointer is dereferenced without a check, so the path has to name a menu the router
    // already has.
    SimTable &table(const char *path) { return *sim.router().table(QString::fromUtf8(path)); }

    std::unique_ptr<WireClient> loggedIn()
    {
        // The login goes through EXPECT_TRUE rather than ASSERT. A failed login records a failure
        // but still returns the client, and each later talk then reports its own mismatch.
        auto wire = std::make_unique<WireClient>(sim.port());
        EXPECT_TRUE(wire->login(admin, adminPassword));
        return wire;
    }
};

// The property lists of the application's client discovery.
const char leaseProplist[] =
    "=.proplist=.id,address,mac-address,host-name,comment,dynamic,block-access,status,last-seen";
// Each word lists properties in the order a print returns them, and ".id" appears only where it is
// listed. The prints below compare whole sentences, so reordering any of these strings changes
// every expected row that uses it.
const char registrationProplist[] = "=.proplist=.id,mac-address,interface,ssid,signal-strength,uptime,last-ip";
const char hotspotProplist[] = "=.proplist=.id,user,address,mac-address,uptime,bytes-in,bytes-out,login-by,server";
const char rawProplist[] = "=.proplist=.id,chain,action,src-address,src-mac-address,comment";
const char accessListProplist[] = "=.proplist=.id,mac-address,comment,authentication,forwarding,action,disabled";
// The property lists of the application's lease operations and DHCP lock.
const char leaseLookupProplist[] =
    "=.proplist=.id,address,mac-address,host-name,comment,dynamic,status,server,rate-limit,block-access";
const char leaseSpeedProplist[] = "=.proplist=.id,address,mac-address,rate-limit";
const char serverProplist[] = "=.proplist=.id,name,address-pool,disabled";

// A router with a full account, a read-only account and one without the api policy, on a free port.
struct RouterSimTest : ::testing::Test {
    ManualClock clock; // outlives the simulator, whose delayed replies hold its timers
    RouterSimulator sim;

    RouterSimTest()
    {
        // setClock comes before listen, so every connection and every delayed reply runs on the
        // ManualClock, which moves only when a test calls clock.advance.
        sim.setClock(clock);
        SimRouter &router = sim.router();
        // The three accounts cover the login cases. The first has full rights. "viewer" has read
        // and api, so it may read but its writes are refused. "ftp" lacks api, so its login itself
        // is refused.
        router.addAccount({admin, adminPassword, words({"read", "write", "api", "test"})});
        router.addAccount({QStringLiteral("viewer"), QStringLiteral("viewer-pw"), words({"read", "api"})});
        router.addAccount({QStringLiteral("ftp"), QStringLiteral("ftp-pw"), words({"read", "ftp"})});
        sim.listen();
    }

    std::unique_ptr<WireClient> client()
    {
        // client() only connects and does not log in. A refused connection is recorded by
        // EXPECT_TRUE without stopping the test, so a caller sees the failure again in its first
        // reply.
        auto c = std::make_unique<WireClient>(sim.port());
        EXPECT_TRUE(c->connected());
        return c;
    }

    // The default arguments log in as the full account; passing the viewer's name and password
    // gives the read-only session.
    std::unique_ptr<WireClient> loggedIn(const QString &user = admin, const QString &password = adminPassword)
    {
        auto c = client();
        EXPECT_TRUE(c->login(user, password));
        return c;
    }

    // A menu with plain properties, so query cases read clearly.
    SimTable &things()
    {
        // The menu is created on each call, and every test calls things() once before talking. Its
        // rows get ids *1 to *4 in insertion order, which the query cases' expected ids depend on.
        SimTable &table = sim.router().addTable({QStringLiteral("/test/thing"),
                                                 words({"name", "size", "kind", "comment", "disabled"}),
                                                 words({"disabled"}),
                                                 {},
                                                 false});
        table.insert(row({{"name", "alpha"}, {"size", "9"}, {"kind", "phone"}, {"comment", "x"}}));
        table.insert(row({{"name", "beta"}, {"size", "10"}, {"kind", "laptop"}}));
        table.insert(row({{"name", "gamma"}, {"size", "100"}, {"kind", "phone"}}));
        // delta has neither "size" nor "comment". The "?-size", "?comment=" and comparison cases
        // probe exactly that absence.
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
    // Each case uses a fresh connection. It checks that a command is refused before login, sends
    // the login, then checks that the identity print works only if the login reply was a bare
    // "!done".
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
        // The not-logged-in refusal is expected before every login attempt, which shows that each
        // connection starts unauthenticated.
        EXPECT_EQ(wire->talk(words({"/system/identity/print"})), trapped("not logged in"));
        EXPECT_EQ(wire->talk(c.login), c.reply);
        const Sentences identity = wire->talk(words({"/system/identity/print"}));
        // Success is recognised by the login reply being exactly [!done]. Every other case expects
        // the same connection to keep refusing the print, so a refused login leaves the session
        // unauthenticated.
        const Sentences expected =
            c.reply == Sentences{done} ? Sentences{words({"!re", "=name=MikroTik"}), done} : trapped("not logged in");
        EXPECT_EQ(identity, expected);
    }

    // A read-only account reads but does not write.
    auto viewer = loggedIn(QStringLiteral("viewer"), QStringLiteral("viewer-pw"));
    // Two sentences mean one "!re" plus "!done". The read-only account may read, but its set gets
    // the same permissions trap that the api-less login gets.
    EXPECT_EQ(viewer->talk(words({"/system/identity/print"})).size(), 2);
    EXPECT_EQ(viewer->talk(words({"/system/identity/set", "=name=x"})), trapped("not enough permissions (9)"));
}

TEST_F(RouterSimTest, LegacyLogInAnswersWithAChallengeAndAcceptsItsResponse)
{
    // With legacyLogin on, a login that carries a password gets a challenge instead of a session.
    sim.router().options().legacyLogin = true;
    auto wire = client();
    const Sentences challenge = wire->talk(words({"/login", "=name=admin", "=password=secret-for-tests"}));
    ASSERT_EQ(challenge.size(), 1);
    ASSERT_EQ(challenge[0].size(), 2);
    EXPECT_EQ(challenge[0][0], QStringLiteral("!done"));
    // The challenge is expected to be one "!done" whose only other word is "=ret=" followed by
    // exactly 32 lowercase hex digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^=ret=[0-9a-f]{32}$")).match(challenge[0][1]).hasMatch());
    // The challenge is not a log-in: a client that takes it for one is refused next.
    EXPECT_EQ(wire->talk(words({"/system/identity/print"})), trapped("not logged in"));

    // mid(5) drops "=ret=", and fromHex turns the 32 digits into 16 challenge bytes.
    const QByteArray bytes = QByteArray::fromHex(challenge[0][1].mid(5).toLatin1());
    // The expected response is an MD5 over a zero byte, the password's UTF-8 bytes and the
    // challenge bytes. It is sent as "00" followed by the 32-digit hex digest, the leading "00"
    // matching the zero byte that starts the hash input.
    const QByteArray md5 = QCryptographicHash::hash(QByteArray(QByteArray(1, '\0') + adminPassword.toUtf8() + bytes),
                                                    QCryptographicHash::Md5);
    const QString response = QStringLiteral("=response=00") + QString::fromLatin1(md5.toHex());
    EXPECT_EQ(wire->talk({QStringLiteral("/login"), QStringLiteral("=name=admin"), response}), Sentences{done});
    // After the response the same connection is logged in, so the print returns one row and
    // "!done".
    EXPECT_EQ(wire->talk(words({"/system/identity/print"})).size(), 2);
}

TEST_F(RouterSimTest, PrintListsRowsWithIdsOrOnlyTheAskedProperties)
{
    things();
    auto wire = loggedIn();
    const Sentences all = wire->talk(words({"/test/thing/print"}));
    // The reply holds four rows plus "!done". Rows print ".id" first, then the properties the row
    // holds. alpha has no "disabled", and delta has no size or comment, so those produce no words
    // at all.
    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(all[0], words({"!re", "=.id=*1", "=name=alpha", "=size=9", "=kind=phone", "=comment=x"}));
    EXPECT_EQ(all[3], words({"!re", "=.id=*4", "=name=delta", "=kind=tv"}));
    EXPECT_EQ(all[4], done);

    // Listed order, no ".id" unless listed, and a property an item lacks is simply absent.
    const Sentences some = wire->talk(words({"/test/thing/print", "=.proplist=size,.id,missing"}));
    // For alpha, "=.proplist=size,.id,missing" yields "=size=9 =.id=*1". delta, which has no size,
    // yields only "=.id=*4". "missing" adds nothing to any row.
    EXPECT_EQ(some, (Sentences{words({"!re", "=size=9", "=.id=*1"}), words({"!re", "=size=10", "=.id=*2"}),
                               words({"!re", "=size=100", "=.id=*3"}), words({"!re", "=.id=*4"}), done}));

    // Single-item menus print one row without ".id"; set changes that row.
    EXPECT_EQ(wire->talk(words({"/system/identity/set", "=name=Home-AP"})), Sentences{done});
    // /system/identity holds a single item, so its set needs neither ".id" nor "numbers", and its
    // print carries no ".id".
    EXPECT_EQ(wire->talk(words({"/system/identity/print"})), (Sentences{words({"!re", "=name=Home-AP"}), done}));
    // count-only sends no rows, only "!done" with "=ret=" holding the number of rows; here that is
    // the four rows things() inserted.
    EXPECT_EQ(wire->talk(words({"/test/thing/print", "=count-only="})), (Sentences{words({"!done", "=ret=4"})}));
}

TEST_F(RouterSimTest, QueriesSelectRowsAsTheApiManualDescribes)
{
    things(); // *1 alpha 9 phone (comment), *2 beta 10 laptop, *3 gamma 100 phone, *4 delta tv (no size)
    struct Case {
        QStringList query;
        QStringList ids;
    };
    // Traced: "?kind=phone ?>size=50 ?#&!" pushes phone {*1,*3} and size>50 {*3}; "&" gives {*3}
    // and "!" gives {*1,*2,*4}. "?kind=phone ?kind=laptop ?#| ?-comment ?#&" forms {*1,*2,*3} and
    // then no-comment {*2,*3,*4}, and "&" leaves {*2,*3}. "?#.!|" copies phone, negates the copy
    // and ors the two, so every row passes. Index digits count from the top: with [tv, phone],
    // "?#1" keeps tv, giving {*4}.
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
    // One logged-in connection serves all cases, so a query that broke the session would also make
    // the later cases fail.
    auto wire = loggedIn();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.join(QLatin1Char(' ')).toStdString());
        // "?comment=" selects *2, *3 and *4: a row without "comment" counts as having it empty,
        // while "?comment" alone selects only the row that has one. "?<size=10" selects only *1,
        // because 9 < 10 numerically and delta, with no size, never compares.
        const Sentences reply = wire->talk(QStringList{QStringLiteral("/test/thing/print")} + c.query);
        EXPECT_EQ(idsOf(reply), c.ids);
        // Every reply ends in "!done", even one that selects nothing. With emptyReplies off, no
        // "!empty" comes before it.
        EXPECT_EQ(reply.last(), done);
    }
}

TEST_F(RouterSimTest, AddSetAndRemoveKeepRouterOsIds)
{
    auto wire = loggedIn();
    QStringList rets;
    // Ten adds give ids *1 to *A. An add's reply is a single "!done" whose second word is "=ret="
    // plus the new id; value(1) would yield an empty string if that word were absent.
    for (int i = 0; i < 10; ++i) {
        const Sentences added = wire->talk({QStringLiteral("/ip/arp/add"), QStringLiteral("=address=10.0.0.%1").arg(i),
                                            QStringLiteral("=interface=bridge")});
        ASSERT_EQ(added.size(), 1);
        rets.append(added[0].value(1));
    }
    EXPECT_EQ(rets.first(), QStringLiteral("=ret=*1"));
    // Ten in hexadecimal is A, so the tenth id shows that ids are written in upper-case hex, not
    // in decimal.
    EXPECT_EQ(rets.last(), QStringLiteral("=ret=*A")); // hexadecimal, upper case

    // Ids are never reused after a remove.
    EXPECT_EQ(wire->talk(words({"/ip/arp/remove", "=.id=*A"})), Sentences{done});
    // The next add gets *B: ids continue past the highest ever given, even after *A is removed.
    EXPECT_EQ(wire->talk(words({"/ip/arp/add", "=address=10.0.0.99"})), Sentences{words({"!done", "=ret=*B"})});

    // An added item starts from the menu's defaults; booleans read as this router prints them.
    EXPECT_EQ(wire->talk(words({"/ip/arp/print", "?.id=*B", "=.proplist=address,dynamic,complete"})),
              (Sentences{words({"!re", "=address=10.0.0.99", "=dynamic=false", "=complete=true"}), done}));

    // "published=yes" is accepted and then prints as "true" in this fixture's style, so boolean
    // input is read in either word pair and printed in the router's own words.
    EXPECT_EQ(wire->talk(words({"/ip/arp/set", "=.id=*2", "=comment=printer", "=published=yes"})), Sentences{done});
    // "numbers" takes a comma list of ids, so both *3 and *4 change in one command.
    EXPECT_EQ(wire->talk(words({"/ip/arp/set", "=numbers=*3,*4", "=interface=ether2"})), Sentences{done});
    // A size of 3 is two rows, *3 and *4, plus "!done".
    EXPECT_EQ(wire->talk(words({"/ip/arp/print", "?interface=ether2"})).size(), 3);
    EXPECT_EQ(wire->talk(words({"/ip/arp/print", "?.id=*2", "=.proplist=comment,published"})),
              (Sentences{words({"!re", "=comment=printer", "=published=true"}), done}));

    EXPECT_EQ(wire->talk(words({"/ip/arp/remove", "=numbers=*1,*2"})), Sentences{done});
    EXPECT_EQ(idsOf(wire->talk(words({"/ip/arp/print", "?<address=10.0.0.4"}))), words({"*3", "*4"}));

    // Items with a name can be named by it; disable and enable flip "disabled".
    things();
    // "beta" is row *2, so disabling it by name sets its "disabled" to true, which the following
    // query finds.
    EXPECT_EQ(wire->talk(words({"/test/thing/disable", "=numbers=beta"})), Sentences{done});
    EXPECT_EQ(idsOf(wire->talk(words({"/test/thing/print", "?disabled=true"}))), words({"*2"}));
}

TEST_F(RouterSimTest, RefusalsAreTrapsFollowedByDone)
{
    // setCommandTrap makes commands under /system/routerboard answer with this message. The case
    // list expects the same text there as for the unknown /ip/nowhere menu.
    sim.router().setCommandTrap(QStringLiteral("/system/routerboard"), QStringLiteral("no such command prefix"));
    struct Case {
        QStringList command;
        const char *message;
    };
    // Each case expects a trap followed by "!done". The item *1 added before the loop exists, so
    // "remove *1,*99" fails only because of *99.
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
    // One sentence is a bare "!done" with the new id, so *1 exists before the refusals run. The
    // count-only print after the loop still expects 1, so the refused "remove *1,*99" removes
    // nothing and no refused case adds a row.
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
    // emptyReplies is switched on so that the "?kind=radio" print sends "!empty". The loop can
    // then check that this sentence carries the tag too.
    sim.router().options().emptyReplies = true;
    auto wire = loggedIn();
    const QStringList commands[] = {
        words({"/test/thing/print", ".tag=rows"}),
        words({"/test/thing/print", "?kind=radio", ".tag=none"}),
        words({"/test/thing/add", "=name=epsilon", ".tag=added"}),
        words({"/test/thing/set", "=.id=*99", ".tag=refused"}),
    };
    for (const QStringList &command : commands) {
        // The tag word is the last word of each command. Every sentence of the reply has to
        // contain it exactly once, whether that sentence is a row, "!empty", "!done" with "=ret=",
        // or "!trap".
        const QString tagWord = command.last();
        SCOPED_TRACE(tagWord.toStdString());
        const Sentences reply = wire->talk(command);
        ASSERT_FALSE(reply.isEmpty());
        for (const QStringList &sentence : reply) {
            EXPECT_EQ(sentence.count(tagWord), 1) << sentence.join(QLatin1Char(' ')).toStdString();
        }
    }
    // A later untagged command may get no ".tag" word at all, so a tag does not stick to the
    // session.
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
    // With emptyReplies off, an unmatched print is just "!done"; once it is on, the reply is
    // "!empty" then "!done". A print that matches (delta is the only tv) still gets its row and
    // "!done", with no "!empty".
    EXPECT_EQ(wire->talk(nothing), Sentences{done});
    sim.router().options().emptyReplies = true;
    EXPECT_EQ(wire->talk(nothing), (Sentences{words({"!empty"}), done}));
    EXPECT_EQ(wire->talk(words({"/test/thing/print", "?kind=tv"})).size(), 2);
}

TEST_F(RouterSimTest, SpecialCommandsRunBeforeTheGenericVerbs)
{
    SimRouter &router = sim.router();
    // The fixture's lease menu starts empty (a later test counts zero leases there), so this row
    // gets *1, which make-static then names.
    router.table(QStringLiteral("/ip/dhcp-server/lease"))
        ->insert(row({{"address", "192.168.88.20"}, {"mac-address", "AA:BB:CC:00:11:22"}, {"dynamic", "true"}}));
    // A handler registered for "/test/thing/print" under the "write" policy takes over the generic
    // print. Its reply names the session's user instead of listing the menu's rows.
    router.addCommand(QStringLiteral("/test/thing/print"), QStringLiteral("write"), [](SimRequest &request) {
        request.reply.re({{"who", request.session.user.toUtf8()}});
        request.reply.done();
    });
    // things() runs after the command is registered, and the custom handler still answers the
    // print.
    things();
    auto wire = loggedIn();
    // make-static is a lease-specific command rather than a generic verb; it turns the dynamic
    // lease's "dynamic" to false.
    EXPECT_EQ(wire->talk(words({"/ip/dhcp-server/lease/make-static", "=numbers=*1"})), Sentences{done});
    EXPECT_EQ(valuesOf(wire->talk(words({"/ip/dhcp-server/lease/print"})), QStringLiteral("dynamic")),
              words({"false"}));
    EXPECT_EQ(wire->talk(words({"/test/thing/print"})), (Sentences{words({"!re", "=who=admin"}), done}));
    auto viewer = loggedIn(QStringLiteral("viewer"), QStringLiteral("viewer-pw"));
    // The viewer lacks the "write" policy the handler demands, so even this print is refused with
    // the permissions trap.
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
    // Each case arms one fault, sends a command and checks the reply. "close before the reply"
    // expects no sentences at all. "fatal" expects a "!fatal" sentence with the message as its
    // second word and no "!done". Cases marked closed then wait for the server to drop the
    // connection.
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
        // The refused-login case needs a connection that is not yet logged in, so it uses
        // client(). The others log in first, so the fault hits the print rather than the login.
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
        // After every case no fault is left armed, whether a reply or a closed connection used it
        // up.
        EXPECT_EQ(sim.armedFaults(), 0);
    }
}

TEST_F(RouterSimTest, DelayedAndUnansweredCommandsAreOvertakenByLaterOnes)
{
    auto wire = loggedIn();
    // The delay and the never-answer fault name different prefixes, and the probe commands go to
    // /ip/arp, which neither touches.
    sim.addFault(SimFault::delay(5000, QStringLiteral("/system/identity")));
    sim.addFault(SimFault::neverAnswer(QStringLiteral("/system/resource")));
    wire->send(words({"/system/identity/print", ".tag=slow"}));
    wire->send(words({"/system/resource/print", ".tag=lost"}));
    // The probe's reply arrives while "slow" and "lost" are still outstanding. It is a bare tagged
    // "!done" because the fixture's ARP menu is empty.
    EXPECT_EQ(wire->talk(words({"/ip/arp/print", ".tag=probe"})), Sentences{words({"!done", ".tag=probe"})});

    // 4999 ms is one millisecond short of the 5000 ms delay, so the delayed reply is expected not
    // to have been sent yet. The second probe's round trip gives any early bytes time to arrive.
    clock.advance(4999ms);
    EXPECT_EQ(wire->talk(words({"/ip/arp/print", ".tag=probe2"})).size(), 1);
    EXPECT_TRUE(wire->pending().isEmpty()); // nothing from "slow" or "lost" yet

    // The last millisecond reaches 5000 ms. reply("slow") then returns the delayed row and
    // "!done", each carrying the "slow" tag.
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
    // The read sizes and byte count are noted before the faulted talk, so only the faulted reply
    // is measured.
    const qsizetype before = wire->readSizes().size();
    const qsizetype bytesBefore = wire->received().size();

    sim.addFault(SimFault::pieces(3, QStringLiteral("/system/identity")));
    EXPECT_EQ(wire->talk(print), whole);
    const QList<qsizetype> reads = wire->readSizes().mid(before);
    const qsizetype replyBytes = wire->received().size() - bytesBefore;
    // With three-byte pieces, a reply of n bytes needs (n + 2) / 3 reads, the ceiling of n/3; for
    // example, 23 bytes give eight reads, seven of 3 and one of 2. The check counts on each piece
    // arriving as its own read.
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
    // The invalidUtf8 fault replaces the comment's bytes on the wire. The client decodes words as
    // UTF-8, so the address word arrives exact while the comment contains U+FFFD replacement
    // characters.
    const Sentences legacy = wire->talk(words({"/ip/arp/print", "=.proplist=address,comment"}));
    // The raw bytes are looked for in what the client received, before any decoding.
    EXPECT_TRUE(wire->received().contains(QByteArray("=comment=\xD3\xE1\xC7\xE3 \xDA\xE1\xED")));
    ASSERT_EQ(legacy.size(), 2);
    EXPECT_EQ(legacy[0].value(1), QStringLiteral("=address=10.0.0.1"));
    EXPECT_TRUE(legacy[0].value(2).contains(QChar(0xFFFD)));

    // The offset is noted before sending, so at(at) is the first byte of the faulted reply.
    const qsizetype at = wire->received().size();
    sim.addFault(SimFault::malformedLength(QStringLiteral("/ip/arp")));
    wire->send(words({"/ip/arp/print"}));
    // With a broken length the reply cannot be decoded, so the test waits for the decoder to
    // report the failure rather than waiting for a reply.
    ASSERT_TRUE(spinUntil([&] { return wire->decoderBroken(); }));
    // That first byte is expected to be the 0xF8 that the malformed-length fault puts where a
    // length belongs.
    EXPECT_EQ(static_cast<quint8>(wire->received().at(at)), 0xF8);
}

TEST_F(RouterSimTest, FaultsHitTheirPrefixForTheirCount)
{
    auto wire = loggedIn();
    // A count of 2 traps the first two /ip/arp commands; SimFault::always never runs out.
    sim.addFault(SimFault::trap(QStringLiteral("twice"), QStringLiteral("/ip/arp"), 2));
    sim.addFault(SimFault::trap(QStringLiteral("always"), QStringLiteral("/system/resource"), SimFault::always));
    const QStringList arp = words({"/ip/arp/print"});
    // The identity print is outside both prefixes, so it is served normally and uses up neither
    // fault.
    EXPECT_EQ(wire->talk(words({"/system/identity/print"})).size(), 2);
    EXPECT_EQ(wire->talk(arp), trapped("twice"));
    EXPECT_EQ(wire->talk(arp), trapped("twice"));
    // The third ARP print gets a plain "!done", so the count-2 fault is spent. The three resource
    // prints all trap, and armedFaults then counts only the always fault.
    EXPECT_EQ(wire->talk(arp), Sentences{done});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(wire->talk(words({"/system/resource/print"})), trapped("always"));
    }
    EXPECT_EQ(sim.armedFaults(), 1);

    // Without a prefix a fault hits the very next command, a log-in included.
    sim.clearFaults();
    sim.addFault(SimFault::trap(QStringLiteral("any")));
    auto fresh = client();
    // The first login is trapped by the prefixless fault and uses it up, so the second login on
    // the same connection succeeds.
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
    // The text form is a kind, an optional "=" value, an optional "@" prefix and an optional "#"
    // count, where "once" means 1 and "always" means SimFault::always. The count defaults to 1 and
    // the prefix to empty, except for refuse-login, which takes "/login". "trap=failure: a=b"
    // keeps "a=b" in its message, so only the first '=' separates the value.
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
        // One number field is checked per case: pieceBytes for pieces and delayMs for every other
        // kind. delayMs is zero whenever the form gives no number.
        EXPECT_EQ(fault.kind == SimFaultKind::Pieces ? fault.pieceBytes : fault.delayMs, c.number);
        EXPECT_EQ(fault.message, QString::fromUtf8(c.message));
    }
    // A bad-utf8 fault parsed without a value still carries bytes to send.
    EXPECT_FALSE(SimFault::parse(QStringLiteral("bad-utf8")).bytes.isEmpty());
    // Each of these texts is refused: an unknown kind, a delay with no value, a delay that is not
    // a number, zero-byte pieces, and a trap without a message.
    for (const char *bad : {"explode", "delay", "delay=soon", "pieces=0", "trap"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(SimFault::parse(QString::fromUtf8(bad)), AppError);
    }
}

TEST_F(RouterSimTest, TlsRoundTripWithAGeneratedOrGivenCertificate)
{
    // Generating the certificate and key runs as a task, and runTask waits up to 30 seconds for
    // it.
    const SimTlsIdentity generated = runTask(generateSimTlsIdentity(), 30s);
    QTemporaryDir folder;
    const QString certificatePath = folder.filePath(QStringLiteral("cert.pem"));
    const QString keyPath = folder.filePath(QStringLiteral("key.pem"));
    // The generated certificate and key are written as PEM files, so that loadSimTlsIdentity reads
    // them back from paths.
    for (const auto &[path, pem] :
         {std::pair{certificatePath, generated.certificate.toPem()}, std::pair{keyPath, generated.key.toPem()}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pem);
    }
    const SimTlsIdentity loaded = loadSimTlsIdentity(certificatePath, keyPath);
    // Only the certificate is compared here; the loaded key is proved by the TLS handshake in the
    // loop below.
    EXPECT_EQ(loaded.certificate, generated.certificate);
    // A certificate path that does not exist raises AppError.
    EXPECT_THROW(loadSimTlsIdentity(folder.filePath(QStringLiteral("absent.pem")), keyPath), AppError);

    // The simulator is given each identity and listens again, so the generated identity and the
    // loaded one each serve a full login and print over TLS.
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
        bool wireless;
        QStringList servers; // ".id name address-pool disabled" of each DHCP server
        QStringList pools;   // ".id name" of each pool
        const char *joined;  // the address a new device gets from the first server
    };
    // There is one case per built-in scenario. Each gives the login password, the expected
    // identity and resource values, the routerboard reply (the virtual one has none and traps),
    // and the boolean words its leases use. It also gives whether empty replies and wireless are
    // on, the DHCP servers and pools as rowTexts lines, and the address the first server hands a
    // new device.
    const Case cases[] = {
        {"outdoor-lhg5",
         "lhg5-test-pass",
         "Roof-Link",
         "mipsbe",
         "LHG 5",
         {words({"!re", "=board-name=LHG 5", "=model=RBLHG-5nD"}), done},
         words({"yes", "no"}),
         false,
         true,
         words({"*1 dhcp1 dhcp_pool1 no"}),
         words({"*1 dhcp_pool1"}),
         "10.10.10.2"},
        {"home-ap",
         "home-ap-test-pass",
         "Home-AP",
         "arm",
         "hAP ac^2",
         {words({"!re", "=board-name=hAP ac^2", "=model=RBD52G-5HacD2HnD"}), done},
         words({"true", "false"}),
         false,
         true,
         words({"*1 defconf default-dhcp false"}),
         words({"*1 default-dhcp"}),
         "192.168.88.14"},
        {"virtual-chr", "chr-test-pass", "Lab-CHR", "x86_64", "CHR", trapped("no such command prefix"),
         words({"true", "false"}), true, false, words({"*1 dhcp-lan lan-pool false", "*2 dhcp-lab lab-pool true"}),
         words({"*1 lan-pool", "*2 lab-pool"}), "192.168.100.18"},
        {"demo-network",
         "demo-test-pass",
         "Office-hAP",
         "arm",
         "hAP ac^3",
         {words({"!re", "=board-name=hAP ac^3", "=model=RBD53iG-5HacD2HnD"}), done},
         words({"true", "false"}),
         false,
         true,
         words({"*1 defconf default-dhcp false", "*2 hotspot-dhcp hs-pool-guest false"}),
         words({"*1 default-dhcp", "*2 hs-pool-guest"}),
         "192.168.88.38"},
    };
    // The names are expected in alphabetical order, not in the order of the cases array.
    EXPECT_EQ(builtinSimScenarios(), words({"demo-network", "home-ap", "outdoor-lhg5", "virtual-chr"}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each scenario gets its own simulator, so options and tables from one case cannot carry
        // into the next.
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
        // Every "dynamic" value must be one of the scenario's two boolean words, so outdoor-lhg5
        // prints "yes"/"no" and the others "true"/"false". At least one lease is required, so that
        // the loop actually checks something.
        EXPECT_FALSE(dynamic.isEmpty());
        for (const QString &value : dynamic) {
            EXPECT_TRUE(c.booleans.contains(value)) << value.toStdString();
        }
        // An address from the documentation range matches no ARP row. The reply is "!empty" plus
        // "!done" when the scenario turns empty replies on, and "!done" alone otherwise.
        EXPECT_EQ(wire.talk(words({"/ip/arp/print", "?address=203.0.113.1"})).size(), c.emptyReplies ? 2 : 1);
        const Sentences registrations = wire.talk(words({"/interface/wireless/registration-table/print"}));
        if (c.wireless) {
            // With wireless on, the registration table has to start with a row; without it, the
            // menu is refused with the wireless trap.
            EXPECT_EQ(registrations.first().first(), QStringLiteral("!re"));
        } else {
            EXPECT_EQ(registrations, trapped("no such command or directory (wireless), no such command prefix"));
        }

        EXPECT_EQ(rowTexts(wire.talk(words({"/ip/dhcp-server/print", serverProplist}))), c.servers);
        EXPECT_EQ(rowTexts(wire.talk(words({"/ip/pool/print", "=.proplist=.id,name"}))), c.pools);
        // dhcpRequest is called on the router directly, not over the API, and the address it gives
        // is compared with the case's expected one.
        EXPECT_EQ(sim.router().dhcpRequest(QStringLiteral("02:00:00:00:00:01")).address, QString::fromUtf8(c.joined));
    }
}

TEST(RouterSimScenario, RejectsWhatIsNotAScenarioAndTakesUnknownMenus)
{
    SimRouter router;
    try {
        // Malformed JSON has to raise AppError whose text contains the source name passed as the
        // third argument. ADD_FAILURE catches a call that returns normally.
        loadSimScenario(router, "{ not json", QStringLiteral("broken.json"));
        ADD_FAILURE() << "no error";
    } catch (const AppError &error) {
        EXPECT_TRUE(error.text().contains(QStringLiteral("broken.json"))) << error.text().toStdString();
    }
    // A name that is neither a built-in scenario nor a readable file is refused.
    EXPECT_THROW(loadSimScenarioFile(router, QStringLiteral("no-such-scenario")), AppError);

    // "/queue/simple" is a menu the loader is not given in advance, yet it creates it from the
    // JSON and learns its properties. It keeps the given id *1F and stores JSON true as "yes"
    // because this scenario chose the yes-no style.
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
    // The same seed and device count give equal lease properties, while seed 8 gives different
    // ones.
    EXPECT_EQ(rows(7, 300).first, leases);
    EXPECT_NE(rows(8, 300).first, leases);
    // The 301 leases are the row added by hand plus 300 generated ones. The 300 ARP rows mean one
    // per generated device and none for the hand-made lease.
    ASSERT_EQ(leases.size(), 301);
    EXPECT_EQ(arpRows, 300);

    QSet<QByteArray> addresses;
    int dynamic = 0;
    const QRegularExpression mac(QStringLiteral("^([0-9A-F]{2}:){5}[0-9A-F]{2}$"));
    // mid(1) skips the hand-made row. Each property set is wrapped in a SimItem only so that its
    // find() can be used.
    for (const SimProperties &properties : leases.mid(1)) {
        SimItem lease{1, properties};
        const QByteArray address = *lease.find("address");
        EXPECT_FALSE(addresses.contains(address)) << address.toStdString();
        addresses.insert(address);
        EXPECT_TRUE(mac.match(QString::fromUtf8(*lease.find("mac-address"))).hasMatch());
        // Bound leases must carry an active-address and active-mac-address matching their own,
        // plus an expires-after; leases with other statuses are not checked here.
        if (*lease.find("status") == "bound") {
            EXPECT_EQ(*lease.find("active-address"), address);
            EXPECT_EQ(*lease.find("active-mac-address"), *lease.find("mac-address"));
            EXPECT_NE(lease.find("expires-after"), nullptr);
        }
        dynamic += *lease.find("dynamic") == "true" ? 1 : 0;
    }
    EXPECT_FALSE(addresses.contains("192.168.88.10")); // taken by the row that was there
    // Between 201 and 299 of the 300 generated leases are dynamic, so the generator mixes static
    // and dynamic leases.
    EXPECT_GT(dynamic, 200);
    EXPECT_LT(dynamic, 300);

    // simDuration writes seconds in week, day, hour, minute and second units and leaves out zero
    // units, so 65 is "1m5s". 788645 = 604800 + 172800 + 10800 + 240 + 5, which gives
    // "1w2d3h4m5s". Zero alone still prints "0s".
    EXPECT_EQ(simDuration(0), QStringLiteral("0s"));
    EXPECT_EQ(simDuration(65), QStringLiteral("1m5s"));
    EXPECT_EQ(simDuration(788645), QStringLiteral("1w2d3h4m5s"));
}

namespace {
// A generated network's menus, their rows keyed by what ties them together.
struct GeneratedNetwork {
    SimRouter router;
    // These are pointers into the lease table's item list. They stay valid only while that table
    // is unchanged, which holds because the tests using this struct only read the network.
    QHash<QByteArray, const SimItem *> leaseByMac;

    GeneratedNetwork(int devices, quint32 seed, bool wireless = true)
    {
        // The wireless option is set before generation, so a wired network is generated without
        // registrations from the start.
        router.options().wireless = wireless;
        generateSimNetwork(router, SimNetworkOptions{devices, seed});
        for (const SimItem &lease : rows("/ip/dhcp-server/lease")) {
            leaseByMac.insert(*lease.find("mac-address"), &lease);
        }
    }

    // The table pointer is dereferenced without a check, so the path has to name a menu the router
    // has.
    const QList<SimItem> &rows(const char *path) const { return router.table(QString::fromUtf8(path))->items(); }

    QList<SimProperties> all(const char *path) const
    {
        QList<SimProperties> result;
        for (const SimItem &item : rows(path)) {
            result.append(item.properties);
        }
        return result;
    }
};

QByteArray valueOf(const SimItem &item, const char *name)
{
    const QByteArray *value = item.find(name);
    // "(absent)" makes a missing property a distinct text, so an expectation can require absence,
    // such as the MAC of an incomplete ARP row.
    return value ? *value : QByteArray("(absent)");
}
} // namespace

TEST(RouterSimNetwork, GeneratedDevicesAgreeAcrossMenus)
{
    // Generating 5000 devices with seed 9 gives enough rows for offline leases, registrations,
    // neighbours, guests and VPN sessions to all appear.
    const GeneratedNetwork network(5000, 9);
    const QList<SimItem> &leases = network.rows("/ip/dhcp-server/lease");
    const QList<SimItem> &arp = network.rows("/ip/arp");
    // ARP rows pair with leases by position, so row i of each describes the same device.
    ASSERT_EQ(arp.size(), leases.size());

    // Every address and MAC belongs to one device or session only.
    QSet<QByteArray> addresses;
    QSet<QByteArray> macs;
    // The lambda records a value and fails if it was seen before. The address and MAC sets are
    // reused by the hotspot and PPP checks below, so guest and VPN addresses must also differ from
    // every lease's.
    auto unique = [](QSet<QByteArray> &seen, const QByteArray &value) {
        EXPECT_FALSE(seen.contains(value)) << value.toStdString();
        seen.insert(value);
    };
    QSet<QByteArray> offline;
    for (qsizetype i = 0; i < leases.size(); ++i) {
        const SimItem &lease = leases.at(i);
        unique(addresses, valueOf(lease, "address"));
        unique(macs, valueOf(lease, "mac-address"));
        const bool bound = valueOf(lease, "status") == "bound";
        EXPECT_EQ(valueOf(arp.at(i), "address"), valueOf(lease, "address"));
        // A bound lease has a complete ARP row with its MAC. Any other lease must be "waiting",
        // with an incomplete ARP row and no MAC.
        EXPECT_EQ(valueOf(arp.at(i), "complete"), bound ? "true" : "false");
        EXPECT_EQ(valueOf(arp.at(i), "mac-address"), bound ? valueOf(lease, "mac-address") : "(absent)");
        if (!bound) {
            EXPECT_EQ(valueOf(lease, "status"), "waiting");
            offline.insert(valueOf(lease, "mac-address"));
        }
    }
    EXPECT_FALSE(offline.isEmpty());

    // Registrations and neighbours are online lease devices, at their lease's address.
    const QList<SimItem> &registrations = network.rows("/interface/wireless/registration-table");
    const QList<SimItem> &neighbours = network.rows("/ip/neighbor");
    EXPECT_FALSE(registrations.isEmpty());
    EXPECT_FALSE(neighbours.isEmpty());
    // The same checks serve both menus and differ only in which property holds the address:
    // "last-ip" for registrations and "address" for neighbours.
    for (const auto &[menu, addressName] : {std::pair{&registrations, "last-ip"}, std::pair{&neighbours, "address"}}) {
        QSet<QByteArray> seen;
        for (const SimItem &item : *menu) {
            const QByteArray mac = valueOf(item, "mac-address");
            unique(seen, mac);
            // value() returns null for a MAC it does not hold, so every registration and every
            // neighbour must belong to a lease device.
            const SimItem *lease = network.leaseByMac.value(mac);
            ASSERT_NE(lease, nullptr) << mac.toStdString();
            EXPECT_EQ(valueOf(item, addressName), valueOf(*lease, "address"));
            EXPECT_EQ(valueOf(*lease, "status"), "bound");
        }
    }
    for (const SimItem &neighbour : neighbours) {
        // Each neighbour's identity has to equal its lease's host name.
        EXPECT_EQ(valueOf(neighbour, "identity"),
                  valueOf(*network.leaseByMac.value(valueOf(neighbour, "mac-address")), "host-name"));
    }
    // The first registration's signal strength must be a minus sign, digits, "@" and a rate
    // without spaces, for example "-61@6Mbps".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^-\\d+@\\S+$"))
                    .match(QString::fromUtf8(valueOf(registrations.first(), "signal-strength")))
                    .hasMatch());

    // Hotspot sessions: a lease device's at its lease's address, or a guest's with an address and MAC of its
    // own; users are unique.
    QSet<QByteArray> users;
    int lanSessions = 0;
    int guestSessions = 0;
    for (const SimItem &session : network.rows("/ip/hotspot/active")) {
        unique(users, valueOf(session, "user"));
        const QByteArray mac = valueOf(session, "mac-address");
        // A session whose MAC belongs to a lease device has to sit at that lease's address and not
        // be offline. Any other session is a guest, whose address and MAC must differ from every
        // lease and every other guest.
        if (const SimItem *lease = network.leaseByMac.value(mac)) {
            ++lanSessions;
            EXPECT_EQ(valueOf(session, "address"), valueOf(*lease, "address"));
            EXPECT_FALSE(offline.contains(mac));
        } else {
            ++guestSessions;
            unique(addresses, valueOf(session, "address"));
            unique(macs, mac);
        }
    }
    EXPECT_GT(lanSessions, 0);
    EXPECT_GT(guestSessions, 0);

    QSet<QByteArray> pppNames;
    for (const SimItem &session : network.rows("/ppp/active")) {
        unique(pppNames, valueOf(session, "name"));
        // VPN session names must be unique and start with "vpn-", and their addresses must differ
        // from every address seen so far.
        EXPECT_TRUE(valueOf(session, "name").startsWith("vpn-"));
        unique(addresses, valueOf(session, "address"));
    }
    EXPECT_FALSE(pppNames.isEmpty());
}

TEST(RouterSimNetwork, SameSeedSameMenusAndWirelessChangesOnlyTheRegistrations)
{
    const char *menus[] = {
        "/ip/dhcp-server/lease", "/ip/arp",    "/interface/wireless/registration-table", "/ip/neighbor",
        "/ip/hotspot/active",    "/ppp/active"};
    // Three networks share size and seed, and the last one is generated without wireless.
    const GeneratedNetwork first(400, 21);
    const GeneratedNetwork again(400, 21);
    const GeneratedNetwork wired(400, 21, false);
    for (const char *menu : menus) {
        SCOPED_TRACE(menu);
        EXPECT_EQ(again.all(menu), first.all(menu));
        // With wireless off, only the registration table is empty; every other menu equals the
        // wireless network's, so the generator's other choices do not depend on wireless.
        if (QByteArrayView(menu) == "/interface/wireless/registration-table") {
            EXPECT_TRUE(wired.all(menu).isEmpty());
        } else {
            EXPECT_EQ(wired.all(menu), first.all(menu));
        }
    }
    // A different seed changes at least the neighbour list.
    EXPECT_NE(GeneratedNetwork(400, 22).all("/ip/neighbor"), first.all("/ip/neighbor"));
}

TEST(RouterSimScenario, ValuesMayBeRawBytesAndTheRouterMayLackWireless)
{
    SimRouter router;
    // A value may be an object naming a code page or "hex", and the loader stores its bytes rather
    // than UTF-8 text. "wireless": false is read into the router's options.
    loadSimScenario(router, R"({"options": {"wireless": false}, "tables": {"/ip/dhcp-server/lease": [
        {"address": "192.168.88.5", "comment": {"windows-1256": "دوربین پارکینگ"}},
        {"address": "192.168.88.6", "comment": {"hex": "d3e1c7e3"}, "host-name": "cam"}]}})",
                    QStringLiteral("raw.json"));
    EXPECT_FALSE(router.options().wireless);
    const QList<SimItem> &leases = router.table(QStringLiteral("/ip/dhcp-server/lease"))->items();
    ASSERT_EQ(leases.size(), 2);
    // Persian letters in their Windows-1256 codes (yeh and kaf as Windows writes them).
    EXPECT_EQ(*leases[0].find("comment"), QByteArray("\xCF\xE6\xD1\xC8\xED\xE4 \x81\xC7\xD1\x98\xED\xE4\x90"));
    // The hex form gives its bytes directly, two digits per byte. A plain string such as "cam"
    // keeps its own bytes.
    EXPECT_EQ(*leases[1].find("comment"), QByteArray("\xD3\xE1\xC7\xE3"));
    EXPECT_EQ(*leases[1].find("host-name"), "cam");

    // Each of these is refused: hex with an odd number of digits, text the loader rejects for the
    // named code page, and an encoding name it does not take.
    const char *refused[] = {
        R"({"tables": {"/ip/arp": [{"comment": {"hex": "d3e"}}]}})",
        R"({"tables": {"/ip/arp": [{"comment": {"windows-1256": "۱۲"}}]}})",
        R"({"tables": {"/ip/arp": [{"comment": {"utf-16": "x"}}]}})",
    };
    for (const char *json : refused) {
        SCOPED_TRACE(json);
        // The same router is reused; the test only checks that each bad scenario throws.
        EXPECT_THROW(loadSimScenario(router, json, QStringLiteral("bad.json")), AppError);
    }
}

TEST(RouterSimScenario, DemoNetworkHoldsEveryKindOfDeviceAndTheBans)
{
    RouterSimulator sim;
    loadSimScenarioFile(sim.router(), QStringLiteral("demo-network"));
    sim.listen();
    WireClient wire(sim.port());
    ASSERT_TRUE(wire.login(admin, QStringLiteral("demo-test-pass")));

    // The lambda sends one command and collects one property's values over the rows, which keeps
    // the many checks short.
    auto values = [&wire](std::initializer_list<const char *> command, const char *name) {
        return valuesOf(wire.talk(words(command)), QString::fromUtf8(name));
    };
    // About forty devices, static and dynamic, some offline.
    const QStringList addresses = values({"/ip/dhcp-server/lease/print", "=.proplist=address"}, "address");
    // There are at least 40 leases, and their addresses are unique, because the set built from
    // them is as large as the list.
    EXPECT_GE(addresses.size(), 40);
    EXPECT_EQ(QSet<QString>(addresses.cbegin(), addresses.cend()).size(), addresses.size());
    const QStringList dynamic = values({"/ip/dhcp-server/lease/print", "=.proplist=dynamic"}, "dynamic");
    EXPECT_TRUE(dynamic.contains(QStringLiteral("true")) && dynamic.contains(QStringLiteral("false")));
    EXPECT_TRUE(values({"/ip/dhcp-server/lease/print", "?status=waiting", "=.proplist=address"}, "address")
                    .contains(QStringLiteral("192.168.88.7")));
    EXPECT_TRUE(values({"/ip/dhcp-server/lease/print", "=.proplist=host-name"}, "host-name")
                    .contains(QStringLiteral("تبلت-نگار")));

    // Every other kind: Wi-Fi clients at their lease's address, neighbours, hotspot and VPN sessions.
    EXPECT_EQ(wire.talk(words({"/interface/wireless/registration-table/print", "?=mac-address=F0:18:98:3A:7C:54",
                               "=.proplist=mac-address,last-ip,signal-strength"})),
              (Sentences{words({"!re", "=mac-address=F0:18:98:3A:7C:54", "=last-ip=192.168.88.254",
                                "=signal-strength=-61@6Mbps"}),
                         done}));
    // Two known neighbour identities are looked for, and hotspot users and VPN names are then
    // checked the same way.
    const QStringList identities = values({"/ip/neighbor/print", "=.proplist=identity"}, "identity");
    EXPECT_TRUE(identities.contains(QStringLiteral("cAP-Hall")) && identities.contains(QStringLiteral("HP7E4404")));
    EXPECT_TRUE(values({"/ip/hotspot/active/print", hotspotProplist}, "user").contains(QStringLiteral("sara")));
    EXPECT_TRUE(values({"/ppp/active/print"}, "name").contains(QStringLiteral("vpn-ali")));

    // The bans as the application makes them, and its own static lease.
    struct Case {
        QStringList command;
        Sentences reply;
    };
    // The bans the scenario holds are printed with the application's property lists and compared
    // whole, ids included. The scenario's ban rows therefore have to keep these ids and values.
    const Case cases[] = {
        {words({"/ip/firewall/raw/print", "?=src-address=192.168.88.30", rawProplist}),
         {words({"!re", "=.id=*1", "=chain=prerouting", "=action=drop", "=src-address=192.168.88.30",
                 "=comment=[Tornvale BAN] Manual ban - IP"}),
          done}},
        {words({"/ip/firewall/raw/print", "?=src-mac-address=A0:A4:C5:19:E2:31", rawProplist}),
         {words({"!re", "=.id=*4", "=chain=prerouting", "=action=drop", "=src-mac-address=A0:A4:C5:19:E2:31",
                 "=comment=[Tornvale BAN] Banned: fp-3f2a9c - MAC"}),
          done}},
        {words({"/interface/wireless/access-list/print", "?=mac-address=8C:F5:A3:5E:77:30", accessListProplist}),
         {words({"!re", "=.id=*1", "=mac-address=8C:F5:A3:5E:77:30", "=comment=[Tornvale BAN] Manual ban - Wireless",
                 "=authentication=false", "=forwarding=false", "=disabled=false"}),
          done}},
        {words({"/ip/dhcp-server/lease/print", "?=address=192.168.88.30", "=.proplist=comment,block-access,blocked"}),
         {words({"!re", "=comment=گوشی مهمان [Tornvale BAN]", "=block-access=true", "=blocked=true"}), done}},
        {words({"/ip/dhcp-server/lease/print", "?comment=[Tornvale STATIC]", "=.proplist=address,dynamic"}),
         {words({"!re", "=address=192.168.88.8", "=dynamic=false"}), done}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(wire.talk(c.command), c.reply);
    }

    // A comment written by a legacy Windows tool arrives as its Windows-1256 bytes.
    const QByteArray comment("=comment=\xCF\xE6\xD1\xC8\xED\xE4 \x81\xC7\xD1\x98\xED\xE4\x90");
    // The expected comment word is built from the bytes the scenario stores, and before the print
    // it must not have reached the client yet.
    EXPECT_FALSE(wire.received().contains(comment));
    wire.talk(words({"/ip/dhcp-server/lease/print", "?=address=192.168.88.5", "=.proplist=comment"}));
    // encodeLength gives the API length prefix for the word. Finding the length plus bytes shows
    // the comment went out as one word holding exactly those unconverted bytes.
    const QByteArray word = routeros::encodeLength(comment.size()) + comment;
    EXPECT_TRUE(wire.received().contains(word));
}

TEST_F(RouterSimTest, LargePrintArrivesWhole)
{
    // 5000 devices are generated on the fixture's router, whose lease menu starts empty, so every
    // row of the reply is generated.
    generateSimNetwork(sim.router(), SimNetworkOptions{5000, 3});
    auto wire = loggedIn();
    const Sentences reply = wire->talk(words({"/ip/dhcp-server/lease/print"}));
    // The reply is 5000 rows plus "!done". The last id, *1388, is 5000 in hexadecimal (4096 +
    // 3×256 + 8×16 + 8).
    ASSERT_EQ(reply.size(), 5001);
    EXPECT_EQ(idsOf(reply).last(), QStringLiteral("*1388"));
    EXPECT_EQ(reply.last(), done);
}

TEST(RouterSimMenus, DiscoveryMenusPrintAsRouterOsDoes)
{
    // The whole test runs once per boolean style. The rows below store "true"/"false", and each
    // print must show them in the router's style.
    for (const BoolStyle &b : boolStyles) {
        SCOPED_TRACE(b.yes);
        StyledRouter router(b.style);
        // The expected replies give each inserted row the id *1, so these menus start out empty.
        router.table("/interface/wireless/registration-table")
            .insert(row({{"interface", "wlan1"},
                         {"mac-address", "F0:18:98:2C:7B:11"},
                         {"ap", "false"},
                         {"wds", "false"},
                         {"rx-rate", "72.2Mbps-20MHz/1S/SGI"},
                         {"uptime", "1h2m3s"},
                         {"signal-strength", "-62@1Mbps"},
                         {"last-ip", "192.168.88.253"},
                         {"wmm-enabled", "true"}}));
        router.table("/ip/neighbor")
            .insert(row({{"interface", "ether2,bridge"},
                         {"address", "192.168.88.2"},
                         {"mac-address", "DC:2C:6E:4A:11:02"},
                         {"identity", "cAP-Hall"},
                         {"platform", "MikroTik"},
                         {"ipv6", "false"}}));
        router.table("/ip/hotspot/active")
            .insert(row({{"server", "hotspot1"},
                         {"user", "sara"},
                         {"address", "10.5.50.12"},
                         {"mac-address", "9A:11:5E:C4:02:12"},
                         {"login-by", "http-chap"},
                         {"uptime", "51m40s"},
                         {"bytes-in", "12004881"},
                         {"bytes-out", "95331002"},
                         {"radius", "false"},
                         {"blocked", "false"}}));
        router.table("/ppp/active")
            .insert(row({{"name", "vpn-ali"},
                         {"service", "l2tp"},
                         {"caller-id", "5.160.12.34"},
                         {"address", "10.10.10.2"},
                         {"uptime", "2h14m7s"},
                         {"radius", "false"}}));
        auto wire = router.loggedIn();

        // The ban rules go in through the API, as the application adds them.
        EXPECT_EQ(wire->talk(words({"/ip/firewall/raw/add", "=chain=prerouting", "=action=drop",
                                    "=src-address=192.168.88.30", "=comment=[Tornvale BAN] Manual ban - IP"})),
                  Sentences{words({"!done", "=ret=*1"})});
        // Ids count per menu: the two raw rules get *1 and *2, while the first access-list entry
        // is again *1. The access-list add passes "no", which prints in the router's style.
        EXPECT_EQ(wire->talk(words({"/ip/firewall/raw/add", "=chain=prerouting", "=action=drop",
                                    "=src-mac-address=8C:F5:A3:5E:77:30", "=comment=[Tornvale BAN] Manual ban - MAC"})),
                  Sentences{words({"!done", "=ret=*2"})});
        EXPECT_EQ(wire->talk(
                      words({"/interface/wireless/access-list/add", "=mac-address=8C:F5:A3:5E:77:30",
                             "=authentication=no", "=forwarding=no", "=comment=[Tornvale BAN] Manual ban - Wireless"})),
                  Sentences{words({"!done", "=ret=*1"})});

        struct Case {
            QStringList command;
            Sentences reply;
        };
        // Each expected reply goes through styled() with this style's words. A print without a
        // property list returns the row's properties in a fixed order, with ".id" first.
        const Case cases[] = {
            // The legacy registration table has no "ssid": what a row lacks is absent.
            {words({"/interface/wireless/registration-table/print", registrationProplist}),
             {words({"!re", "=.id=*1", "=mac-address=F0:18:98:2C:7B:11", "=interface=wlan1",
                     "=signal-strength=-62@1Mbps", "=uptime=1h2m3s", "=last-ip=192.168.88.253"}),
              done}},
            {words({"/interface/wireless/registration-table/print"}),
             {words({"!re", "=.id=*1", "=interface=wlan1", "=mac-address=F0:18:98:2C:7B:11", "=ap=<no>", "=wds=<no>",
                     "=rx-rate=72.2Mbps-20MHz/1S/SGI", "=uptime=1h2m3s", "=signal-strength=-62@1Mbps",
                     "=last-ip=192.168.88.253", "=wmm-enabled=<yes>"}),
              done}},
            {words({"/ip/neighbor/print", "=.proplist=identity,mac-address,address,interface"}),
             {words({"!re", "=identity=cAP-Hall", "=mac-address=DC:2C:6E:4A:11:02", "=address=192.168.88.2",
                     "=interface=ether2,bridge"}),
              done}},
            {words({"/ip/hotspot/active/print", hotspotProplist}),
             {words({"!re", "=.id=*1", "=user=sara", "=address=10.5.50.12", "=mac-address=9A:11:5E:C4:02:12",
                     "=uptime=51m40s", "=bytes-in=12004881", "=bytes-out=95331002", "=login-by=http-chap",
                     "=server=hotspot1"}),
              done}},
            {words({"/ip/hotspot/active/print", "=.proplist=user,radius,blocked"}),
             {words({"!re", "=user=sara", "=radius=<no>", "=blocked=<no>"}), done}},
            {words({"/ppp/active/print"}),
             {words({"!re", "=.id=*1", "=name=vpn-ali", "=service=l2tp", "=caller-id=5.160.12.34",
                     "=address=10.10.10.2", "=uptime=2h14m7s", "=radius=<no>"}),
              done}},
            {words({"/ip/firewall/raw/print", "?=src-address=192.168.88.30", rawProplist}),
             {words({"!re", "=.id=*1", "=chain=prerouting", "=action=drop", "=src-address=192.168.88.30",
                     "=comment=[Tornvale BAN] Manual ban - IP"}),
              done}},
            {words({"/ip/firewall/raw/print", "?=src-mac-address=8C:F5:A3:5E:77:30", rawProplist}),
             {words({"!re", "=.id=*2", "=chain=prerouting", "=action=drop", "=src-mac-address=8C:F5:A3:5E:77:30",
                     "=comment=[Tornvale BAN] Manual ban - MAC"}),
              done}},
            // An added rule holds the menu's defaults, in the order RouterOS prints them.
            {words({"/ip/firewall/raw/print", "?.id=*1"}),
             {words({"!re", "=.id=*1", "=chain=prerouting", "=action=drop", "=src-address=192.168.88.30", "=log=<no>",
                     "=log-prefix=", "=bytes=0", "=packets=0", "=invalid=<no>", "=dynamic=<no>", "=disabled=<no>",
                     "=comment=[Tornvale BAN] Manual ban - IP"}),
              done}},
            // The legacy access list has no "action".
            {words({"/interface/wireless/access-list/print", "?=mac-address=8C:F5:A3:5E:77:30", accessListProplist}),
             {words({"!re", "=.id=*1", "=mac-address=8C:F5:A3:5E:77:30",
                     "=comment=[Tornvale BAN] Manual ban - Wireless", "=authentication=<no>", "=forwarding=<no>",
                     "=disabled=<no>"}),
              done}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.command.join(QLatin1Char(' ')).toStdString());
            // styled() returns copies, so the same case table serves both styles unchanged.
            EXPECT_EQ(wire->talk(c.command), styled(c.reply, b.yes, b.no));
        }

        // An unban removes the rules.
        EXPECT_EQ(wire->talk(words({"/ip/firewall/raw/remove", "=.id=*1"})), Sentences{done});
        EXPECT_EQ(wire->talk(words({"/interface/wireless/access-list/remove", "=.id=*1"})), Sentences{done});
        // After the two removes, the address query finds nothing and the access list prints no
        // rows.
        EXPECT_EQ(wire->talk(words({"/ip/firewall/raw/print", "?=src-address=192.168.88.30", rawProplist})),
                  Sentences{done});
        EXPECT_EQ(wire->talk(words({"/interface/wireless/access-list/print"})), Sentences{done});
    }
}

TEST(RouterSimMenus, LeasesPrintTheirOptionalPropertiesAndBlockingAsRouterOsDoes)
{
    for (const BoolStyle &b : boolStyles) {
        SCOPED_TRACE(b.yes);
        StyledRouter router(b.style);
        SimTable &leases = router.table("/ip/dhcp-server/lease");
        // Lease *1 is bound and dynamic; *2 is waiting and static, with a comment. Neither has
        // block-access, which appears only once it is set.
        leases.insert(row({{"address", "192.168.88.254"},
                           {"mac-address", "F0:18:98:2C:7B:11"},
                           {"status", "bound"},
                           {"expires-after", "7m41s"},
                           {"last-seen", "2m19s"},
                           {"host-name", "iPhone"},
                           {"dynamic", "true"},
                           {"blocked", "false"}}));
        leases.insert(row({{"address", "192.168.88.20"},
                           {"mac-address", "3C:D9:2B:6E:A1:F4"},
                           {"status", "waiting"},
                           {"last-seen", "2d5h17m3s"},
                           {"comment", "Printer"},
                           {"dynamic", "false"},
                           {"blocked", "false"}}));
        auto wire = router.loggedIn();

        struct Case {
            const char *what;
            QStringList command;
            Sentences reply;
        };
        // The cases run in order on one session, each building on the state the earlier ones left.
        // make-static turns *1 static, the ban sets block-access and a comment, and "blocked"
        // follows block-access both ways. The added lease becomes *3 because ids continue after
        // the two inserted rows.
        const Case cases[] = {
            // No comment and no block-access until they are set; a waiting lease has no host name.
            {"bound leases",
             words({"/ip/dhcp-server/lease/print", "?status=bound", leaseProplist}),
             {words({"!re", "=.id=*1", "=address=192.168.88.254", "=mac-address=F0:18:98:2C:7B:11", "=host-name=iPhone",
                     "=dynamic=<yes>", "=status=bound", "=last-seen=2m19s"}),
              done}},
            {"by MAC",
             words({"/ip/dhcp-server/lease/print", "?=mac-address=3C:D9:2B:6E:A1:F4", leaseProplist}),
             {words({"!re", "=.id=*2", "=address=192.168.88.20", "=mac-address=3C:D9:2B:6E:A1:F4", "=comment=Printer",
                     "=dynamic=<no>", "=status=waiting", "=last-seen=2d5h17m3s"}),
              done}},
            {"made static", words({"/ip/dhcp-server/lease/make-static", "=numbers=*1"}), {done}},
            {"banned",
             words({"/ip/dhcp-server/lease/set", "=.id=*1", "=block-access=yes", "=comment=Ali [Tornvale BAN]"}),
             {done}},
            {"the banned lease",
             words({"/ip/dhcp-server/lease/print", "?=address=192.168.88.254", leaseProplist}),
             {words({"!re", "=.id=*1", "=address=192.168.88.254", "=mac-address=F0:18:98:2C:7B:11", "=host-name=iPhone",
                     "=comment=Ali [Tornvale BAN]", "=dynamic=<no>", "=block-access=<yes>", "=status=bound",
                     "=last-seen=2m19s"}),
              done}},
            {"blocked follows block-access",
             words({"/ip/dhcp-server/lease/print", "?blocked=<yes>", "=.proplist=address,blocked"}),
             {words({"!re", "=address=192.168.88.254", "=blocked=<yes>"}), done}},
            {"unbanned",
             words({"/ip/dhcp-server/lease/set", "=numbers=*1", "=block-access=no", "=comment=Ali"}),
             {done}},
            {"the unbanned lease",
             words({"/ip/dhcp-server/lease/print", "?.id=*1", "=.proplist=block-access,blocked"}),
             {words({"!re", "=block-access=<no>", "=blocked=<no>"}), done}},
            // A speed limit lives in the lease; an empty one unsets it, as RouterOS does.
            {"looked up by the application",
             words({"/ip/dhcp-server/lease/print", "?=address=192.168.88.254", leaseLookupProplist}),
             {words({"!re", "=.id=*1", "=address=192.168.88.254", "=mac-address=F0:18:98:2C:7B:11", "=host-name=iPhone",
                     "=comment=Ali", "=dynamic=<no>", "=status=bound", "=block-access=<no>"}),
              done}},
            {"limited", words({"/ip/dhcp-server/lease/set", "=.id=*1", "=rate-limit=10M/5M"}), {done}},
            {"the limit",
             words({"/ip/dhcp-server/lease/print", "?=address=192.168.88.254", leaseSpeedProplist}),
             {words({"!re", "=.id=*1", "=address=192.168.88.254", "=mac-address=F0:18:98:2C:7B:11",
                     "=rate-limit=10M/5M"}),
              done}},
            // What a set adds to a row takes its place in RouterOS's print order.
            {"the whole limited lease",
             words({"/ip/dhcp-server/lease/print", "?.id=*1"}),
             {words({"!re", "=.id=*1", "=address=192.168.88.254", "=mac-address=F0:18:98:2C:7B:11", "=status=bound",
                     "=expires-after=7m41s", "=last-seen=2m19s", "=host-name=iPhone", "=dynamic=<no>", "=blocked=<no>",
                     "=comment=Ali", "=block-access=<no>", "=rate-limit=10M/5M"}),
              done}},
            {"limit removed", words({"/ip/dhcp-server/lease/set", "=.id=*1", "=rate-limit="}), {done}},
            {"no limit",
             words({"/ip/dhcp-server/lease/print", "?=address=192.168.88.254", leaseSpeedProplist}),
             {words({"!re", "=.id=*1", "=address=192.168.88.254", "=mac-address=F0:18:98:2C:7B:11"}), done}},
            // A static lease added by hand waits for its device.
            {"added",
             words({"/ip/dhcp-server/lease/add", "=address=192.168.88.40", "=mac-address=A8:23:FE:19:3B:07",
                    "=block-access=yes"}),
             {words({"!done", "=ret=*3"})}},
            {"the added lease",
             words({"/ip/dhcp-server/lease/print", "?.id=*3",
                    "=.proplist=.id,dynamic,block-access,status,last-seen,blocked"}),
             {words({"!re", "=.id=*3", "=dynamic=<no>", "=block-access=<yes>", "=status=waiting", "=last-seen=never",
                     "=blocked=<yes>"}),
              done}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            // The command also goes through styled(), so a query such as "?blocked=<yes>" is sent
            // with this router's own word. styled() takes a list of sentences, so the command is
            // wrapped and first() unwraps it.
            EXPECT_EQ(wire->talk(styled({c.command}, b.yes, b.no).first()), styled(c.reply, b.yes, b.no));
        }
    }
}

TEST(RouterSimMenus, DhcpServersAndPoolsPrintAndCheckTheirPoolAsRouterOsDoes)
{
    for (const BoolStyle &b : boolStyles) {
        SCOPED_TRACE(b.yes);
        StyledRouter router(b.style); // the default server was written before the style was chosen
        auto wire = router.loggedIn();
        struct Case {
            const char *what;
            QStringList command;
            Sentences reply;
        };
        // The cases run in order. The default server and pool are printed, the server is locked to
        // "static-only", and a pool name that does not exist is refused. Then a pool and a second
        // server are added, the new server is enabled by its name, and the first server is
        // unlocked.
        const Case cases[] = {
            // A RouterOS default configuration; "authoritative" and "use-radius" are choices, not booleans.
            {"the default server",
             words({"/ip/dhcp-server/print"}),
             {words({"!re", "=.id=*1", "=name=defconf", "=interface=bridge", "=lease-time=30m",
                     "=address-pool=default-dhcp", "=authoritative=yes", "=use-radius=no",
                     "=lease-script=", "=invalid=<no>", "=dynamic=<no>", "=disabled=<no>"}),
              done}},
            {"the default pool",
             words({"/ip/pool/print"}),
             {words({"!re", "=.id=*1", "=name=default-dhcp", "=ranges=192.168.88.10-192.168.88.254"}), done}},
            {"locked", words({"/ip/dhcp-server/set", "=.id=*1", "=address-pool=static-only"}), {done}},
            {"the locked server",
             words({"/ip/dhcp-server/print", serverProplist}),
             {words({"!re", "=.id=*1", "=name=defconf", "=address-pool=static-only", "=disabled=<no>"}), done}},
            {"a pool that does not exist", words({"/ip/dhcp-server/set", "=.id=*1", "=address-pool=guest-pool"}),
             trapped("input does not match any value of address-pool")},
            {"pool added",
             words({"/ip/pool/add", "=name=guest-pool", "=ranges=10.5.50.2-10.5.50.254"}),
             {words({"!done", "=ret=*2"})}},
            // An added server is named by the router and starts disabled.
            {"server added",
             words({"/ip/dhcp-server/add", "=interface=wlan-guest", "=address-pool=guest-pool"}),
             {words({"!done", "=ret=*2"})}},
            {"the added server",
             words({"/ip/dhcp-server/print", "?.id=*2", "=.proplist=name,address-pool,authoritative,disabled"}),
             {words({"!re", "=name=dhcp1", "=address-pool=guest-pool", "=authoritative=yes", "=disabled=<yes>"}),
              done}},
            {"enabled", words({"/ip/dhcp-server/enable", "=numbers=dhcp1"}), {done}},
            {"unlocked", words({"/ip/dhcp-server/set", "=.id=*1", "=address-pool=default-dhcp"}), {done}},
            {"the servers",
             words({"/ip/dhcp-server/print", serverProplist}),
             {words({"!re", "=.id=*1", "=name=defconf", "=address-pool=default-dhcp", "=disabled=<no>"}),
              words({"!re", "=.id=*2", "=name=dhcp1", "=address-pool=guest-pool", "=disabled=<no>"}), done}},
            {"the pools",
             words({"/ip/pool/print", "=.proplist=.id,name"}),
             {words({"!re", "=.id=*1", "=name=default-dhcp"}), words({"!re", "=.id=*2", "=name=guest-pool"}), done}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            // Only the "<yes>" and "<no>" marks change, so "authoritative=yes" and "use-radius=no"
            // are expected in those exact words under both styles.
            EXPECT_EQ(wire->talk(c.command), styled(c.reply, b.yes, b.no));
        }
    }
}

TEST(RouterSimDhcp, ADeviceAsksForAnAddressAndTheServerAnswersAsRouterOsDoes)
{
    const char device[] = "AA:00:00:00:00:01";
    struct Case {
        const char *what;
        const char *pool; // the server's address-pool
        bool serverDisabled;
        SimRow lease;       // the device's lease before it asks; empty: none
        const char *server; // the server asked; empty: the first
        const char *answer; // SimDhcpOutcome::describe()
        const char *status; // the device's lease afterwards; empty: it has none
    };
    // This is the device's static lease in the waiting state; the blocked and disabled variants
    // each add one property to a copy of it.
    const SimRow staticLease =
        row({{"address", "192.168.88.50"}, {"mac-address", device}, {"status", "waiting"}, {"dynamic", "false"}});
    SimRow blockedLease = staticLease;
    blockedLease.append({QStringLiteral("block-access"), QStringLiteral("yes")});
    SimRow disabledLease = staticLease;
    disabledLease.append({QStringLiteral("disabled"), QStringLiteral("yes")});
    const SimRow dynamicLease =
        row({{"address", "192.168.88.12"}, {"mac-address", device}, {"status", "waiting"}, {"dynamic", "true"}});
    const char *lockRefusal = "refused (the DHCP server hands out addresses to static leases only)";
    // lan-pool spans .10 to .12, and .10 is taken by another device's lease inserted below, so a
    // new device gets .11. "tiny" holds only .10 and is full. "overflow" is full too but names
    // lan-pool as its next pool, which again gives .11. "static-only" serves only static leases,
    // and a disabled static lease does not count.
    const Case cases[] = {
        {"a new device", "lan-pool", false, {}, "", "got 192.168.88.11", "bound"},
        {"a new device, locked", "static-only", false, {}, "", lockRefusal, ""},
        {"a static lease, locked", "static-only", false, staticLease, "", "got 192.168.88.50 (static lease)", "bound"},
        {"a waiting dynamic lease, locked", "static-only", false, dynamicLease, "", lockRefusal, "waiting"},
        {"a dynamic lease again", "lan-pool", false, dynamicLease, "", "got 192.168.88.12", "bound"},
        {"a disabled static lease counts for nothing", "static-only", false, disabledLease, "", lockRefusal, "waiting"},
        {"a blocked lease", "lan-pool", false, blockedLease, "", "refused (its lease blocks access)", "waiting"},
        {"a disabled server", "lan-pool", true, staticLease, "", "refused (the DHCP server lan is disabled)",
         "waiting"},
        {"a full pool", "tiny", false, {}, "", "refused (the address pool tiny has no free address)", ""},
        {"a full pool and its next pool", "overflow", false, {}, "", "got 192.168.88.11", "bound"},
        {"a pool that is gone", "gone", false, {}, "", "refused (the address pool gone does not exist)", ""},
        {"another server", "lan-pool", false, {}, "guests", "refused (the router has no DHCP server guests)", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SimRouter router;
        SimTable &servers = *router.table(QStringLiteral("/ip/dhcp-server"));
        SimTable &pools = *router.table(QStringLiteral("/ip/pool"));
        SimTable &leases = *router.table(QStringLiteral("/ip/dhcp-server/lease"));
        SimTable &arp = *router.table(QStringLiteral("/ip/arp"));
        // Each case gets a fresh router. The server and pool menus are cleared, so only the rows
        // below exist in them.
        servers.clear();
        servers.insert(row({{"name", "lan"},
                            {"interface", "ether2"},
                            {"lease-time", "1h"},
                            {"address-pool", c.pool},
                            {"disabled", c.serverDisabled ? "true" : "false"}}));
        pools.clear();
        pools.insert(row({{"name", "lan-pool"}, {"ranges", "192.168.88.10-192.168.88.12"}}));
        pools.insert(row({{"name", "tiny"}, {"ranges", "192.168.88.10"}}));
        pools.insert(row({{"name", "overflow"}, {"ranges", "192.168.88.10"}, {"next-pool", "lan-pool"}}));
        leases.insert(row({{"address", "192.168.88.10"}, {"mac-address", "11:11:11:11:11:11"}, {"dynamic", "true"}}));
        if (!c.lease.isEmpty()) {
            leases.insert(c.lease);
        }
        const qsizetype leasesBefore = leases.items().size();

        // The MAC is sent in lower case while the lease rows hold it in upper case. The device's
        // lease is then found by the upper-case MAC, so the lookup matches both spellings.
        const SimDhcpOutcome outcome = router.dhcpRequest(QStringLiteral("aa:00:00:00:00:01"),
                                                          QStringLiteral("Galaxy-S24"), QString::fromUtf8(c.server));
        EXPECT_EQ(outcome.describe(), QString::fromUtf8(c.answer));
        // A lease row is added only when the outcome reports newLease, so refusals and reused
        // leases leave the count as it was.
        EXPECT_EQ(leases.items().size(), leasesBefore + (outcome.newLease ? 1 : 0));
        const SimItem *lease = nullptr;
        for (const SimItem &item : leases.items()) {
            // The loop keeps the first lease with the device's MAC and ignores any later one.
            if (*item.find("mac-address") == device && !lease) {
                lease = &item;
            }
        }
        EXPECT_EQ(lease ? valueOf(*lease, "status") : QByteArray(), QByteArray(c.status));
        // Only the last ARP row is checked. A refusal must leave the ARP menu empty, and a binding
        // must add a row for the bound address.
        const SimItem *arpRow = arp.items().isEmpty() ? nullptr : &arp.items().last();
        if (!outcome.bound()) {
            EXPECT_EQ(arpRow, nullptr);
            continue;
        }
        ASSERT_NE(lease, nullptr);
        const QByteArray address = outcome.address.toUtf8();
        // simIdText turns the lease's numeric id into the "*N" text the outcome reports.
        EXPECT_EQ(simIdText(lease->id), outcome.lease);
        EXPECT_EQ(valueOf(*lease, "address"), address);
        EXPECT_EQ(valueOf(*lease, "host-name"), "Galaxy-S24");
        EXPECT_EQ(valueOf(*lease, "active-address"), address);
        EXPECT_EQ(valueOf(*lease, "active-mac-address"), device);
        EXPECT_EQ(valueOf(*lease, "active-server"), "lan");
        EXPECT_EQ(valueOf(*lease, "expires-after"), "1h");
        // "dynamic" reads false only for a lease bound as static; new and dynamic leases read
        // true.
        EXPECT_EQ(valueOf(*lease, "dynamic"), outcome.result == SimDhcpResult::BoundStatic ? "false" : "true");
        ASSERT_NE(arpRow, nullptr);
        EXPECT_EQ(valueOf(*arpRow, "address"), address);
        EXPECT_EQ(valueOf(*arpRow, "mac-address"), device);
        // The ARP row takes the server's interface, ether2.
        EXPECT_EQ(valueOf(*arpRow, "interface"), "ether2");
        EXPECT_EQ(valueOf(*arpRow, "complete"), "true");
    }
}

TEST_F(RouterSimTest, TheLockSetOverTheApiTurnsNewDevicesAwayUntilUnlocked)
{
    SimRouter &router = sim.router();
    auto wire = loggedIn();
    // A lock set over the API affects dhcpRequest directly: a new device is answered StaticOnly,
    // and no lease is created.
    EXPECT_EQ(wire->talk(words({"/ip/dhcp-server/set", "=.id=*1", "=address-pool=static-only"})), Sentences{done});
    EXPECT_EQ(router.dhcpRequest(QStringLiteral("02:00:00:00:00:01")).result, SimDhcpResult::StaticOnly);
    EXPECT_EQ(wire->talk(words({"/ip/dhcp-server/lease/print", "=count-only="})),
              Sentences{words({"!done", "=ret=0"})});

    EXPECT_EQ(wire->talk(words({"/ip/dhcp-server/set", "=.id=*1", "=address-pool=default-dhcp"})), Sentences{done});
    // After the unlock, the same MAC gets the default pool's 192.168.88.10. Its lease names the
    // default server and is bound.
    EXPECT_EQ(router.dhcpRequest(QStringLiteral("02:00:00:00:00:01"), QStringLiteral("Galaxy-S24")).address,
              QStringLiteral("192.168.88.10"));
    EXPECT_EQ(wire->talk(words({"/ip/dhcp-server/lease/print", "?=address=192.168.88.10", leaseLookupProplist})),
              (Sentences{words({"!re", "=.id=*1", "=address=192.168.88.10", "=mac-address=02:00:00:00:00:01",
                                "=host-name=Galaxy-S24", "=dynamic=true", "=status=bound", "=server=defconf"}),
                         done}));
    EXPECT_EQ(wire->talk(words({"/ip/arp/print", "=.proplist=address,mac-address,interface,complete"})),
              (Sentences{words({"!re", "=address=192.168.88.10", "=mac-address=02:00:00:00:00:01", "=interface=bridge",
                                "=complete=true"}),
                         done}));
}

TEST_F(RouterSimTest, RouterWithoutWirelessRefusesEveryWirelessCommand)
{
    SimRouter &router = sim.router();
    // A row exists before wireless is turned off, so the refusals show that the menus are hidden,
    // not merely empty.
    router.table(QStringLiteral("/interface/wireless/registration-table"))
        ->insert(row({{"mac-address", "F0:18:98:2C:7B:11"}}));
    router.options().wireless = false;
    auto wire = loggedIn();
    const QStringList commands[] = {
        words({"/interface/wireless/registration-table/print", registrationProplist}),
        words({"/interface/wireless/access-list/print", "?=mac-address=F0:18:98:2C:7B:11", accessListProplist}),
        words({"/interface/wireless/access-list/add", "=mac-address=F0:18:98:2C:7B:11", "=authentication=no"}),
        words({"/interface/wireless/print"}),
    };
    for (const QStringList &command : commands) {
        SCOPED_TRACE(command.join(QLatin1Char(' ')).toStdString());
        // Every wireless command, reads and writes alike, gets the same trap, while the ARP print
        // still answers.
        EXPECT_EQ(wire->talk(command), trapped("no such command or directory (wireless), no such command prefix"));
    }
    EXPECT_EQ(wire->talk(words({"/ip/arp/print"})), Sentences{done});

    router.options().wireless = true;
    // Turning wireless back on shows the row that was there, with the same id.
    EXPECT_EQ(idsOf(wire->talk(words({"/interface/wireless/registration-table/print"}))), words({"*1"}));
}

TEST(RouterSimMenus, BanAndUnbanLeaveTheRowsRouterOsPrints)
{
    for (const BoolStyle &b : boolStyles) {
        SCOPED_TRACE(b.yes);
        StyledRouter router(b.style);
        router.table("/ip/dhcp-server/lease")
            .insert(row({{"address", "192.168.88.20"},
                         {"mac-address", "F0:18:98:2C:7B:11"},
                         {"status", "bound"},
                         {"comment", "Laptop"},
                         {"dynamic", "false"}}));
        auto wire = router.loggedIn();

        struct Case {
            const char *what;
            QStringList command;
            Sentences reply;
        };
        const char *rawBanProplist = "=.proplist=.id,action,src-address,src-mac-address,comment";
        // The cases run in order on one session. Rules and entries are added and renamed, then
        // read back. Booleans are set with either word pair, and a host's /32 is shortened.
        // Refusals change nothing, and the unban removes everything.
        const Case cases[] = {
            // The ban, as the application writes it: yes/no on either router.
            {"rule by address",
             words({"/ip/firewall/raw/add", "=chain=prerouting", "=action=drop",
                    "=comment=[Tornvale BAN] Manual ban - IP", "=src-address=192.168.88.20"}),
             {words({"!done", "=ret=*1"})}},
            {"rule by MAC, in lower case",
             words({"/ip/firewall/raw/add", "=chain=prerouting", "=action=drop",
                    "=comment=[Tornvale BAN] Manual ban - MAC", "=src-mac-address=f0:18:98:2c:7b:11"}),
             {words({"!done", "=ret=*2"})}},
            {"rule renamed", words({"/ip/firewall/raw/set", "=.id=*1", "=comment=[Tornvale BAN] Laptop - IP"}), {done}},
            {"lease blocked",
             words({"/ip/dhcp-server/lease/set", "=.id=*1", "=block-access=yes", "=comment=Laptop [Tornvale BAN]"}),
             {done}},
            {"access-list entry",
             words({"/interface/wireless/access-list/add", "=mac-address=F0:18:98:2C:7B:11", "=authentication=no",
                    "=forwarding=no", "=comment=[Tornvale BAN] Manual ban - Wireless"}),
             {words({"!done", "=ret=*1"})}},
            {"access-list entry banned again",
             words({"/interface/wireless/access-list/set", "=.id=*1", "=authentication=no", "=forwarding=no",
                    "=disabled=no", "=comment=[Tornvale BAN] Laptop - Wireless"}),
             {done}},
            // Read back as the unban and the banned list read them; a MAC prints in upper case.
            {"drop rules",
             words({"/ip/firewall/raw/print", "?action=drop", rawBanProplist}),
             {words({"!re", "=.id=*1", "=action=drop", "=src-address=192.168.88.20",
                     "=comment=[Tornvale BAN] Laptop - IP"}),
              words({"!re", "=.id=*2", "=action=drop", "=src-mac-address=F0:18:98:2C:7B:11",
                     "=comment=[Tornvale BAN] Manual ban - MAC"}),
              done}},
            {"rules by chain",
             words({"/ip/firewall/raw/print", "?src-mac-address", rawProplist}),
             {words({"!re", "=.id=*2", "=chain=prerouting", "=action=drop", "=src-mac-address=F0:18:98:2C:7B:11",
                     "=comment=[Tornvale BAN] Manual ban - MAC"}),
              done}},
            {"the blocked lease",
             words({"/ip/dhcp-server/lease/print", "?.id=*1", "=.proplist=comment,blocked,block-access"}),
             {words({"!re", "=comment=Laptop [Tornvale BAN]", "=blocked=<yes>", "=block-access=<yes>"}), done}},
            {"the access list",
             words({"/interface/wireless/access-list/print",
                    "=.proplist=.id,mac-address,authentication,forwarding,action,comment"}),
             {words({"!re", "=.id=*1", "=mac-address=F0:18:98:2C:7B:11", "=authentication=<no>", "=forwarding=<no>",
                     "=comment=[Tornvale BAN] Laptop - Wireless"}),
              done}},
            // Either pair of words goes in; the router prints its own.
            {"true and no", words({"/ip/firewall/raw/set", "=.id=*2", "=disabled=true", "=log=no"}), {done}},
            {"read in the router's words",
             words({"/ip/firewall/raw/print", "?disabled=<yes>", "=.proplist=.id,log,disabled"}),
             {words({"!re", "=.id=*2", "=log=<no>", "=disabled=<yes>"}), done}},
            {"false", words({"/ip/firewall/raw/set", "=.id=*2", "=disabled=false"}), {done}},
            // A network prints as its network; a host's /32 as the address alone.
            {"rule by network",
             words({"/ip/firewall/raw/add", "=chain=prerouting", "=action=drop", "=src-address=10.5.50.77/24"}),
             {words({"!done", "=ret=*3"})}},
            {"rule by host", words({"/ip/firewall/raw/set", "=.id=*3", "=src-address=10.5.50.77/32"}), {done}},
            {"the host",
             words({"/ip/firewall/raw/print", "?.id=*3", "=.proplist=src-address"}),
             {words({"!re", "=src-address=10.5.50.77"}), done}},
            // Refusals, in RouterOS's words; nothing changes.
            {"an unknown rule", words({"/ip/firewall/raw/remove", "=.id=*9"}), trapped("no such item")},
            {"an unknown entry", words({"/interface/wireless/access-list/set", "=.id=*9", "=authentication=no"}),
             trapped("no such item")},
            {"an unknown lease", words({"/ip/dhcp-server/lease/set", "=.id=*9", "=block-access=no"}),
             trapped("no such item")},
            {"raw has no reject",
             words({"/ip/firewall/raw/add", "=chain=prerouting", "=action=reject", "=src-address=192.168.88.21"}),
             trapped("input does not match any value of action")},
            {"not a boolean", words({"/ip/firewall/raw/set", "=.id=*1", "=disabled=maybe"}),
             trapped("invalid value of disabled, must be either yes or no")},
            {"not a boolean either",
             words({"/interface/wireless/access-list/add", "=mac-address=F0:18:98:2C:7B:12", "=authentication=off"}),
             trapped("invalid value of authentication, must be either yes or no")},
            // The unban.
            {"rule removed", words({"/ip/firewall/raw/remove", "=.id=*1"}), {done}},
            {"other rules removed", words({"/ip/firewall/raw/remove", "=numbers=*2,*3"}), {done}},
            {"lease unblocked",
             words({"/ip/dhcp-server/lease/set", "=.id=*1", "=block-access=no", "=comment=Laptop"}),
             {done}},
            {"entry removed", words({"/interface/wireless/access-list/remove", "=.id=*1"}), {done}},
            {"no rules left", words({"/ip/firewall/raw/print"}), {done}},
            {"the unblocked lease",
             words({"/ip/dhcp-server/lease/print", "?.id=*1", "=.proplist=comment,blocked,block-access"}),
             {words({"!re", "=comment=Laptop", "=blocked=<no>", "=block-access=<no>"}), done}},
            {"no entries left", words({"/interface/wireless/access-list/print"}), {done}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            // As in the lease test, the command also goes through styled(), so a query for "<yes>"
            // uses this router's word.
            EXPECT_EQ(wire->talk(styled({c.command}, b.yes, b.no).first()), styled(c.reply, b.yes, b.no));
        }
    }
}

TEST(RouterSimMenus, AnAccessListWithoutForwardingRefusesItAsAnUnknownParameter)
{
    StyledRouter router(SimBoolStyle::TrueFalse);
    // With accessListForwarding off, the menu does not know "forwarding". Adds and sets that carry
    // it are refused as an unknown parameter, and prints omit it even when the property list names
    // it.
    router.sim.router().options().accessListForwarding = false;
    auto wire = router.loggedIn();
    struct Case {
        const char *what;
        QStringList command;
        Sentences reply;
    };
    // The refused add leaves the count at zero, so the accepted add gets *1.
    const Case cases[] = {
        {"add with forwarding",
         words({"/interface/wireless/access-list/add", "=mac-address=F0:18:98:2C:7B:11", "=authentication=no",
                "=forwarding=no", "=comment=[Tornvale BAN] Manual ban - Wireless"}),
         trapped("unknown parameter forwarding")},
        {"nothing added",
         words({"/interface/wireless/access-list/print", "=count-only="}),
         {words({"!done", "=ret=0"})}},
        {"add without it",
         words({"/interface/wireless/access-list/add", "=mac-address=F0:18:98:2C:7B:11", "=authentication=no",
                "=comment=[Tornvale BAN] Manual ban - Wireless"}),
         {words({"!done", "=ret=*1"})}},
        {"set with forwarding",
         words({"/interface/wireless/access-list/set", "=.id=*1", "=authentication=no", "=forwarding=no",
                "=disabled=no", "=comment=[Tornvale BAN] Laptop - Wireless"}),
         trapped("unknown parameter forwarding")},
        {"set without it",
         words({"/interface/wireless/access-list/set", "=.id=*1", "=authentication=no", "=disabled=no",
                "=comment=[Tornvale BAN] Laptop - Wireless"}),
         {done}},
        {"the entry has no forwarding",
         words({"/interface/wireless/access-list/print",
                "=.proplist=.id,mac-address,authentication,forwarding,action,comment"}),
         {words({"!re", "=.id=*1", "=mac-address=F0:18:98:2C:7B:11", "=authentication=false",
                 "=comment=[Tornvale BAN] Laptop - Wireless"}),
          done}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wire->talk(c.command), c.reply);
    }
}

TEST(RouterSimBans, ADeviceIsCutOffByADropRuleThatTakesItOrAnAccessListRefusal)
{
    const QString address = QStringLiteral("192.168.88.20");
    const QString mac = QStringLiteral("F0:18:98:2C:7B:11");
    // Each rule is a prerouting drop with the given matchers, followed by properties that do not
    // select traffic. Cases that need another chain, another action or "disabled" build their row
    // directly.
    auto drop = [](std::initializer_list<std::pair<const char *, const char *>> matchers) {
        SimRow rule = row({{"chain", "prerouting"}, {"action", "drop"}});
        rule.append(row(matchers));
        rule.append(row({{"log", "false"}, {"bytes", "0"}, {"disabled", "false"}, {"comment", "[Tornvale BAN]"}}));
        return rule;
    };
    struct Case {
        const char *what;
        QList<SimRow> rules;
        QList<SimRow> entries; // the access list, in order
        SimLink link;
        const char *cutOff; // SimCutOff::describe()
    };
    // src-address matches as an address, a network, a range, or "!" for everything outside a
    // network. A MAC matches in either case, every matcher in a rule must match, and the first
    // matching rule is named. Disabled rules, other chains or actions, protocol-limited rules, and
    // rules naming no address or MAC cut nothing off. On a wireless link, the first access-list
    // entry for the MAC decides, and an entry without a MAC applies to every device.
    const Case cases[] = {
        {"its address", {drop({{"src-address", "192.168.88.20"}})}, {}, SimLink::Wired, "dropped by raw rule *1"},
        {"its network", {drop({{"src-address", "192.168.88.0/24"}})}, {}, SimLink::Wired, "dropped by raw rule *1"},
        {"a range",
         {drop({{"src-address", "192.168.88.10-192.168.88.30"}})},
         {},
         SimLink::Wired,
         "dropped by raw rule *1"},
        {"everything but another network",
         {drop({{"src-address", "!10.5.50.0/24"}})},
         {},
         SimLink::Wired,
         "dropped by raw rule *1"},
        {"another address", {drop({{"src-address", "192.168.88.21"}})}, {}, SimLink::Wired, ""},
        {"everything but its network", {drop({{"src-address", "!192.168.88.0/24"}})}, {}, SimLink::Wired, ""},
        {"its MAC in lower case",
         {drop({{"src-mac-address", "f0:18:98:2c:7b:11"}})},
         {},
         SimLink::Wireless,
         "dropped by raw rule *1"},
        {"its address with another MAC",
         {drop({{"src-address", "192.168.88.20"}, {"src-mac-address", "F0:18:98:2C:7B:12"}})},
         {},
         SimLink::Wired,
         ""},
        {"the second rule",
         {drop({{"src-address", "192.168.88.21"}}), drop({{"src-mac-address", "F0:18:98:2C:7B:11"}})},
         {},
         SimLink::Wired,
         "dropped by raw rule *2"},
        {"a disabled rule",
         {row({{"chain", "prerouting"}, {"action", "drop"}, {"src-address", "192.168.88.20"}, {"disabled", "yes"}})},
         {},
         SimLink::Wired,
         ""},
        {"another chain",
         {row({{"chain", "output"}, {"action", "drop"}, {"src-address", "192.168.88.20"}})},
         {},
         SimLink::Wired,
         ""},
        {"another action",
         {row({{"chain", "prerouting"}, {"action", "accept"}, {"src-address", "192.168.88.20"}})},
         {},
         SimLink::Wired,
         ""},
        {"only part of its traffic",
         {drop({{"src-address", "192.168.88.20"}, {"protocol", "udp"}})},
         {},
         SimLink::Wired,
         ""},
        {"a rule that names no device", {drop({{"in-interface", "ether1"}})}, {}, SimLink::Wired, ""},
        {"refused by the access list",
         {},
         {row({{"mac-address", "F0:18:98:2C:7B:11"}, {"authentication", "false"}, {"forwarding", "false"}})},
         SimLink::Wireless,
         "refused by access-list entry *1"},
        {"the access list does not weigh a wired device",
         {},
         {row({{"mac-address", "F0:18:98:2C:7B:11"}, {"authentication", "false"}})},
         SimLink::Wired,
         ""},
        {"an entry that lets it authenticate",
         {},
         {row({{"mac-address", "F0:18:98:2C:7B:11"}, {"authentication", "true"}, {"forwarding", "false"}})},
         SimLink::Wireless,
         ""},
        {"a disabled entry",
         {},
         {row({{"mac-address", "F0:18:98:2C:7B:11"}, {"authentication", "false"}, {"disabled", "true"}})},
         SimLink::Wireless,
         ""},
        {"the first entry for it decides",
         {},
         {row({{"mac-address", "F0:18:98:2C:7B:11"}, {"authentication", "true"}}),
          row({{"mac-address", "F0:18:98:2C:7B:11"}, {"authentication", "false"}})},
         SimLink::Wireless,
         ""},
        {"an entry for every device",
         {},
         {row({{"mac-address", "8C:F5:A3:5E:77:30"}, {"authentication", "true"}}), row({{"authentication", "false"}})},
         SimLink::Wireless,
         "refused by access-list entry *2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh router, so rule and entry ids start at *1.
        SimRouter router;
        for (const SimRow &rule : c.rules) {
            router.table(QStringLiteral("/ip/firewall/raw"))->insert(rule);
        }
        for (const SimRow &entry : c.entries) {
            router.table(QStringLiteral("/interface/wireless/access-list"))->insert(entry);
        }
        // The device's MAC as the registration table prints it, or as another menu might hold it.
        for (const QString &letters : {mac, mac.toLower()}) {
            // Both spellings of the MAC must give the same verdict; an empty description means the
            // device is not cut off.
            EXPECT_EQ(router.cutOff(address, letters, c.link).describe(), QString::fromUtf8(c.cutOff));
        }
    }
}

TEST_F(RouterSimTest, AWirelessDeviceTheAccessListRefusesCannotAssociateUntilItAllowsItAgain)
{
    SimTable &registrations = *sim.router().table(QStringLiteral("/interface/wireless/registration-table"));
    // Registration *1 is the device about to be refused, with counters and uptime; *2 is another
    // device.
    registrations.insert(row({{"interface", "wlan1"},
                              {"mac-address", "F0:18:98:2C:7B:11"},
                              {"packets", "455102,190377"},
                              {"bytes", "612004388,88120450"},
                              {"uptime", "1h48m3s"},
                              {"last-ip", "192.168.88.20"}}));
    registrations.insert(row({{"interface", "wlan2"}, {"mac-address", "8C:F5:A3:5E:77:30"}}));
    auto wire = loggedIn();
    const QStringList registered = words({"/interface/wireless/registration-table/print", "=.proplist=mac-address"});
    const QStringList both = words({"F0:18:98:2C:7B:11", "8C:F5:A3:5E:77:30"});
    const QStringList without = words({"8C:F5:A3:5E:77:30"});
    const QStringList back = words({"8C:F5:A3:5E:77:30", "F0:18:98:2C:7B:11"});
    struct Step {
        QStringList command;
        QStringList macs; // the registration table afterwards
    };
    // Each step changes the access list and gives the registration list expected after it. The
    // lower-case entry with authentication=no removes the device, and authentication=yes,
    // disabling the entry, or removing it bring the device back. An entry for the other MAC with
    // only forwarding=no leaves that device registered.
    const Step steps[] = {
        {words({"/interface/wireless/access-list/add", "=mac-address=f0:18:98:2c:7b:11", "=authentication=no",
                "=forwarding=no", "=comment=[Tornvale BAN] Manual ban - Wireless"}),
         without},
        {words({"/interface/wireless/access-list/set", "=.id=*1", "=authentication=yes"}), back},
        {words({"/interface/wireless/access-list/set", "=.id=*1", "=authentication=no"}), without},
        {words({"/interface/wireless/access-list/disable", "=numbers=*1"}), back},
        {words({"/interface/wireless/access-list/enable", "=numbers=*1"}), without},
        {words({"/interface/wireless/access-list/add", "=mac-address=8C:F5:A3:5E:77:30", "=forwarding=no"}), without},
        {words({"/interface/wireless/access-list/remove", "=.id=*1"}), back},
    };
    EXPECT_EQ(valuesOf(wire->talk(registered), QStringLiteral("mac-address")), both);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.command.join(QLatin1Char(' ')).toStdString());
        // Only the first word of the first sentence is checked, so every step must end in "!done".
        EXPECT_EQ(wire->talk(step.command).value(0).value(0), QStringLiteral("!done"));
        // A returning device comes after the other one, and each return makes a new registration.
        // The ids at start are *1 and *2, so the three returns make *3, *4 and *5.
        EXPECT_EQ(valuesOf(wire->talk(registered), QStringLiteral("mac-address")), step.macs);
    }
    // It came back as a new association: a new entry, its uptime and counters from zero.
    EXPECT_EQ(wire->talk(words({"/interface/wireless/registration-table/print", "?=mac-address=F0:18:98:2C:7B:11",
                                "=.proplist=.id,interface,packets,bytes,uptime,last-ip"})),
              (Sentences{words({"!re", "=.id=*5", "=interface=wlan1", "=packets=0,0", "=bytes=0,0", "=uptime=0s",
                                "=last-ip=192.168.88.20"}),
                         done}));
}

namespace {
// A pair of counters "tx,rx" (or one counter) as numbers.
QList<quint64> counters(const QString &text)
{
    // The text is split at commas and each part converted; a part that is not a number becomes 0,
    // because toULongLong returns 0 on failure.
    QList<quint64> numbers;
    for (const QString &part : text.split(QLatin1Char(','))) {
        numbers.append(part.toULongLong());
    }
    return numbers;
}
} // namespace

TEST_F(RouterSimTest, CountersGrowOnTheClockExceptThoseOfCutOffDevices)
{
    SimRouter &router = sim.router();
    SimTable &registrations = *router.table(QStringLiteral("/interface/wireless/registration-table"));
    registrations.insert(row({{"mac-address", "F0:18:98:2C:7B:11"},
                              {"packets", "10,5"},
                              {"bytes", "10000,5000"},
                              {"last-ip", "192.168.88.20"}}));
    // The second registration has no counters, so its values come only from traffic growth.
    registrations.insert(row({{"mac-address", "8C:F5:A3:5E:77:30"}, {"last-ip", "192.168.88.30"}}));
    SimTable &hotspot = *router.table(QStringLiteral("/ip/hotspot/active"));
    hotspot.insert(row({{"user", "laptop"},
                        {"address", "192.168.88.20"},
                        {"mac-address", "F0:18:98:2C:7B:11"},
                        {"bytes-in", "700"},
                        {"bytes-out", "900"},
                        {"packets-in", "7"},
                        {"packets-out", "9"}}));
    hotspot.insert(row({{"user", "guest"},
                        {"address", "10.5.50.5"},
                        {"mac-address", "9A:11:5E:C4:02:05"},
                        {"bytes-in", "0"},
                        {"bytes-out", "0"},
                        {"packets-in", "0"},
                        {"packets-out", "0"}}));
    auto wire = loggedIn();
    // The lambda prints the registration table and returns, for each row, the numbers parsed from
    // the named property.
    auto registration = [&](const char *name) {
        QList<QList<quint64>> rows;
        for (const QString &value :
             valuesOf(wire->talk(words({"/interface/wireless/registration-table/print", "=.proplist=packets,bytes"})),
                      QString::fromUtf8(name))) {
            rows.append(counters(value));
        }
        return rows;
    };
    auto session = [&](const char *name) {
        QList<quint64> values;
        for (const QString &value :
             valuesOf(wire->talk(words({"/ip/hotspot/active/print"})), QString::fromUtf8(name))) {
            values.append(value.toULongLong());
        }
        return values;
    };
    EXPECT_EQ(wire->talk(words({"/ip/firewall/raw/add", "=chain=prerouting", "=action=drop",
                                "=src-address=192.168.88.20", "=comment=[Tornvale BAN] Manual ban - IP"})),
              Sentences{words({"!done", "=ret=*1"})});
    // Traffic grows once per interval of the ManualClock. The interval is set after the ban rule,
    // so the laptop is already cut off at the first tick.
    sim.setTrafficInterval(1s);

    clock.advance(1s);
    const QList<QList<quint64>> afterOne = registration("bytes");
    const QList<quint64> guestAfterOne = session("bytes-out");
    clock.advance(2s);
    // The banned laptop's counters stand still, in both menus; the others grow by the same amount every second.
    const QList<QList<quint64>> afterThree = registration("bytes");
    ASSERT_EQ(afterThree.size(), 2);
    EXPECT_EQ(afterThree[0], (QList<quint64>{10000, 5000}));
    EXPECT_EQ(registration("packets")[0], (QList<quint64>{10, 5}));
    EXPECT_EQ(session("bytes-in")[0], 700u);
    EXPECT_EQ(session("packets-out")[0], 9u);
    ASSERT_EQ(afterOne.size(), 2);
    EXPECT_GT(afterOne[1][0], 0u);
    EXPECT_GT(afterOne[1][1], 0u);
    // The other registration starts at zero and grows by a fixed amount per second, so after three
    // seconds its bytes are three times the one-second value; 1200 after one second would mean
    // 3600 after three.
    EXPECT_EQ(afterThree[1][0], 3 * afterOne[1][0]);
    EXPECT_GT(registration("packets")[1][1], 0u);
    EXPECT_EQ(session("bytes-out")[1], 3 * guestAfterOne[1]);
    EXPECT_GT(session("packets-in")[1], 0u);

    // Unbanned, it is online again.
    EXPECT_EQ(wire->talk(words({"/ip/firewall/raw/remove", "=.id=*1"})), Sentences{done});
    clock.advance(1s);
    // Once the rule is removed, the laptop's counters grow past their frozen values at the next
    // tick, in both menus.
    EXPECT_GT(registration("bytes")[0][0], 10000u);
    EXPECT_GT(session("bytes-in")[0], 700u);

    // Stopped, nothing grows.
    sim.setTrafficInterval(0s);
    // An interval of zero stops growth, so five more seconds leave the counters as they were.
    const QList<QList<quint64>> stopped = registration("bytes");
    clock.advance(5s);
    EXPECT_EQ(registration("bytes"), stopped);
}

TEST(RouterSimDhcp, ABlockedLeaseLosesItsAddressAtItsNextRequest)
{
    SimRouter router;
    SimTable &leases = *router.table(QStringLiteral("/ip/dhcp-server/lease"));
    SimTable &arp = *router.table(QStringLiteral("/ip/arp"));
    const QString laptop = QStringLiteral("F0:18:98:2C:7B:11");
    const QString phone = QStringLiteral("8C:F5:A3:5E:77:30");
    // On a fresh router the first two requests get .10 and .11, as leases *1 and *2.
    ASSERT_EQ(router.dhcpRequest(laptop, QStringLiteral("Laptop")).address, QStringLiteral("192.168.88.10"));
    ASSERT_EQ(router.dhcpRequest(phone).address, QStringLiteral("192.168.88.11"));
    // Both properties are set directly on the table, and the device keeps its status until it next
    // renews.
    leases.setProperty(1, QStringLiteral("block-access"), QStringLiteral("yes"));
    leases.setProperty(1, QStringLiteral("blocked"), QStringLiteral("yes"));
    // Banned, it keeps its address until it renews.
    EXPECT_EQ(valueOf(*leases.item(1), "status"), "bound");

    // renewLeases returns only the leases refused at renewal; the phone renews normally and is not
    // listed.
    const QList<SimRenewal> refused = router.renewLeases();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0].mac, laptop);
    EXPECT_EQ(refused[0].hostName, QStringLiteral("Laptop"));
    EXPECT_EQ(refused[0].address, QStringLiteral("192.168.88.10"));
    EXPECT_EQ(refused[0].outcome.describe(), QStringLiteral("refused (its lease blocks access)"));
    // Its lease waits for it, the ARP row of its address is incomplete; the other device keeps its address.
    const SimItem &lease = *leases.item(1);
    EXPECT_EQ(valueOf(lease, "status"), "waiting");
    EXPECT_EQ(valueOf(lease, "address"), "192.168.88.10");
    EXPECT_EQ(valueOf(lease, "active-address"), "(absent)");
    EXPECT_EQ(valueOf(lease, "expires-after"), "(absent)");
    EXPECT_EQ(valueOf(lease, "block-access"), "true");
    EXPECT_EQ(valueOf(arp.items().at(0), "complete"), "false");
    EXPECT_EQ(valueOf(arp.items().at(0), "mac-address"), "(absent)");
    EXPECT_EQ(valueOf(*leases.item(2), "status"), "bound");
    EXPECT_EQ(valueOf(arp.items().at(1), "complete"), "true");
    // A second renewal refuses nothing, because the blocked lease is no longer bound.
    EXPECT_TRUE(router.renewLeases().isEmpty());

    // Asking again gets nothing until the lease is unblocked; then the same address.
    EXPECT_EQ(router.dhcpRequest(laptop).result, SimDhcpResult::Blocked);
    leases.setProperty(1, QStringLiteral("block-access"), QStringLiteral("no"));
    leases.setProperty(1, QStringLiteral("blocked"), QStringLiteral("no"));
    // Once unblocked, the device gets its old address back, and the ARP row regains its MAC.
    EXPECT_EQ(router.dhcpRequest(laptop).describe(), QStringLiteral("got 192.168.88.10"));
    EXPECT_EQ(valueOf(arp.items().at(0), "mac-address"), laptop.toUtf8());
}

TEST_F(RouterSimTest, RecordsEverySentencePerConnectionAndCountsConnections)
{
    QList<int> signalled;
    // The signal fires once per received sentence with the connection id, so its list records how
    // the two connections interleaved.
    QObject::connect(&sim, &RouterSimulator::sentenceReceived, &sim,
                     [&](int id, const QStringList &) { signalled.append(id); });
    auto first = loggedIn();
    auto second = client();
    // The second connection never logs in, yet its refused print is still recorded.
    second->talk(words({"/ip/arp/print", "?address=10.0.0.1"}));
    first->talk(words({"/system/identity/print", ".tag=1"}));
    EXPECT_EQ(sim.acceptedConnections(), 2);
    EXPECT_EQ(sim.openConnections(), 2);

    // Ids are listed in connection order, so ids[0] is the logged-in connection.
    const QList<int> ids = sim.openConnectionIds();
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(sim.receivedOn(ids[0]), (Sentences{words({"/login", "=name=admin", "=password=secret-for-tests"}),
                                                 words({"/system/identity/print", ".tag=1"})}));
    EXPECT_EQ(sim.receivedOn(ids[1]), (Sentences{words({"/ip/arp/print", "?address=10.0.0.1"})}));
    // receivedCommands lists the first word of each sentence across all connections in arrival
    // order, without attribute or ".tag" words.
    EXPECT_EQ(sim.receivedCommands(), words({"/login", "/ip/arp/print", "/system/identity/print"}));
    EXPECT_EQ(signalled, (QList<int>{ids[0], ids[1], ids[0]}));

    second.reset();
    // Dropping the client closes its socket, and the server notices this asynchronously, hence the
    // wait.
    ASSERT_TRUE(spinUntil([&] { return sim.openConnections() == 1; }));
    sim.closeConnections();
    EXPECT_TRUE(first->waitClosed());
    ASSERT_TRUE(spinUntil([&] { return sim.openConnections() == 0; }));
    // acceptedConnections counts every connection ever accepted and is unchanged by closing them.
    EXPECT_EQ(sim.acceptedConnections(), 2);
}

TEST(RouterSimExecutable, ServesUntilTerminatedAndTakesThePasswordFromTheEnvironment)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The account's password comes from this environment variable, not from the command line.
    environment.insert(QStringLiteral("TORNVALE_SIM_PASSWORD"), QStringLiteral("env-pass"));
    process.setProcessEnvironment(environment);
    // Port 0 lets the executable pick a free port. Its first output line reports the port, and the
    // test reads it from there.
    process.start(QStringLiteral(TORNVALE_ROUTERSIM_EXE),
                  words({"--port", "0", "--scenario", "virtual-chr", "--user", "tester", "--devices", "3", "--fault",
                         "trap=busy@/ip/arp#once"}));
    ASSERT_TRUE(spinUntil([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; }));
    const QString line = QString::fromUtf8(process.readLine()).trimmed();
    const auto match =
        QRegularExpression(QStringLiteral("^tornvale-routersim listening on 127\\.0\\.0\\.1:(\\d+) \\(tcp\\)$"))
            .match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();

    // captured(1) holds the port digits from the listening line.
    WireClient wire(static_cast<quint16>(match.captured(1).toUInt()));
    ASSERT_TRUE(wire.login(QStringLiteral("tester"), QStringLiteral("env-pass")));
    // The "#once" fault traps only this first ARP print.
    EXPECT_EQ(wire.talk(words({"/ip/arp/print"})), trapped("busy"));
    EXPECT_EQ(wire.talk(words({"/ip/dhcp-server/lease/print", "=count-only="})),
              Sentences{words({"!done", "=ret=11"})});

    // terminate() asks the process to stop, and a normal exit with code 0 shows it handles that
    // request.
    process.terminate();
    ASSERT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);

    // No password in the environment: --user is refused rather than served without one.
    environment.remove(QStringLiteral("TORNVALE_SIM_PASSWORD"));
    process.setProcessEnvironment(environment);
    // Without the variable, --user makes the process exit with code 2 and name the variable on
    // stderr.
    process.start(QStringLiteral(TORNVALE_ROUTERSIM_EXE), words({"--port", "0", "--user", "tester"}));
    ASSERT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("TORNVALE_SIM_PASSWORD"));
}

TEST(RouterSimExecutable, ServesTheDemoNetworkWithoutWirelessWhenAsked)
{
    QProcess process;
    // --no-wireless overrides the demo scenario's wireless, so its registration table is refused
    // while the scenario's identity is still served.
    process.start(QStringLiteral(TORNVALE_ROUTERSIM_EXE),
                  words({"--port", "0", "--scenario", "demo-network", "--no-wireless", "--devices", "10"}));
    ASSERT_TRUE(spinUntil([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; }));
    const auto match = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"))
                           .match(QString::fromUtf8(process.readLine()));
    ASSERT_TRUE(match.hasMatch());

    WireClient wire(static_cast<quint16>(match.captured(1).toUInt()));
    ASSERT_TRUE(wire.login(admin, QStringLiteral("demo-test-pass")));
    EXPECT_EQ(wire.talk(words({"/interface/wireless/registration-table/print"})),
              trapped("no such command or directory (wireless), no such command prefix"));
    EXPECT_EQ(valuesOf(wire.talk(words({"/system/identity/print"})), QStringLiteral("name")), words({"Office-hAP"}));
    process.terminate();
    ASSERT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning; }));
}

TEST(RouterSimExecutable, DevicesJoinAtStartAndTheLockTurnsNewOnesAway)
{
    // A locked LAN with one static lease: its device gets its address, a new one nothing.
    QTemporaryDir folder;
    const QString scenario = folder.filePath(QStringLiteral("locked.json"));
    {
        QFile file(scenario);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The scenario locks its only server with "static-only" and has a single static lease, for
        // ...:07. Joining that MAC binds, and any other MAC is refused.
        file.write(R"({"accounts": [{"name": "admin", "password": "join-pass", "policy": "read,write,api"}],
            "tables": {
              "/ip/dhcp-server": [{"name": "lan", "interface": "bridge", "address-pool": "static-only",
                                   "disabled": false}],
              "/ip/pool": [{"name": "lan-pool", "ranges": "192.168.88.10-192.168.88.20"}],
              "/ip/dhcp-server/lease": [{"address": "192.168.88.7", "mac-address": "02:00:00:00:00:07",
                                         "status": "waiting", "dynamic": false}]}})");
    }
    QProcess process;
    process.start(QStringLiteral(TORNVALE_ROUTERSIM_EXE),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--scenario"), scenario,
                   QStringLiteral("--join"), QStringLiteral("02:00:00:00:00:07,Office-PC"), QStringLiteral("--join"),
                   QStringLiteral("02:00:00:00:00:99,Galaxy-S24")});
    QStringList lines;
    // Three lines are expected: the listening line, then one line per --join in the given order.
    // If the process exits first, its stderr is shown.
    while (lines.size() < 3) {
        ASSERT_TRUE(spinUntil([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; }));
        ASSERT_TRUE(process.canReadLine()) << process.readAllStandardError().toStdString();
        lines.append(QString::fromUtf8(process.readLine()).trimmed());
    }
    const auto match = QRegularExpression(QStringLiteral("^tornvale-routersim listening on 127\\.0\\.0\\.1:(\\d+)"))
                           .match(lines.first());
    ASSERT_TRUE(match.hasMatch()) << lines.first().toStdString();
    EXPECT_EQ(
        lines.mid(1),
        words({"tornvale-routersim: device 02:00:00:00:00:07 (Office-PC) asked for an address: got 192.168.88.7 "
               "(static lease)",
               "tornvale-routersim: device 02:00:00:00:00:99 (Galaxy-S24) asked for an address: refused (the DHCP "
               "server hands out addresses to static leases only)"}));

    WireClient wire(static_cast<quint16>(match.captured(1).toUInt()));
    ASSERT_TRUE(wire.login(admin, QStringLiteral("join-pass")));
    // The joined device's lease is bound and carries the host name given after the comma.
    EXPECT_EQ(
        wire.talk(words({"/ip/dhcp-server/lease/print", "=.proplist=.id,address,host-name,status"})),
        (Sentences{words({"!re", "=.id=*1", "=address=192.168.88.7", "=host-name=Office-PC", "=status=bound"}), done}));
    process.terminate();
    ASSERT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning; }));

    // A MAC with only five groups is refused before serving, with exit code 2.
    process.start(QStringLiteral(TORNVALE_ROUTERSIM_EXE), words({"--port", "0", "--join", "02:00:00:00:07"}));
    ASSERT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning; }));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("--join: not a MAC address"));
}

TEST(RouterSimExecutable, ServesAnAccessListWithoutForwardingWhenAsked)
{
    QProcess process;
    // --traffic-every and --renew-every set the traffic and lease-renewal intervals to an hour.
    process.start(QStringLiteral(TORNVALE_ROUTERSIM_EXE),
                  words({"--port", "0", "--scenario", "demo-network", "--no-access-forwarding", "--traffic-every",
                         "3600", "--renew-every", "3600"}));
    ASSERT_TRUE(spinUntil([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; }));
    const auto match = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"))
                           .match(QString::fromUtf8(process.readLine()));
    ASSERT_TRUE(match.hasMatch()) << process.readAllStandardError().toStdString();

    WireClient wire(static_cast<quint16>(match.captured(1).toUInt()));
    ASSERT_TRUE(wire.login(admin, QStringLiteral("demo-test-pass")));
    // Asked for "forwarding", the demo's two entries print only their MACs, because the menu does
    // not know that property.
    EXPECT_EQ(wire.talk(words({"/interface/wireless/access-list/print", "=.proplist=mac-address,forwarding"})),
              (Sentences{words({"!re", "=mac-address=8C:F5:A3:5E:77:30"}),
                         words({"!re", "=mac-address=F0:18:98:3A:7C:54"}), done}));
    EXPECT_EQ(wire.talk(words({"/interface/wireless/access-list/add", "=mac-address=F0:18:98:2C:7B:11",
                               "=authentication=no", "=forwarding=no"})),
              trapped("unknown parameter forwarding"));
    // The demo holds two entries, so the accepted add gets *3.
    EXPECT_EQ(wire.talk(words(
                  {"/interface/wireless/access-list/add", "=mac-address=F0:18:98:2C:7B:11", "=authentication=no"})),
              Sentences{words({"!done", "=ret=*3"})});
    process.terminate();
    ASSERT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning; }));
}
