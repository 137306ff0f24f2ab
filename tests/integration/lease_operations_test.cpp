// The new-connection lock, static leases, lease names and speed limits against the simulated router: what
// they send, word for word, and what they refuse.
#include "log_capture.h"
#include "memory_stores.h"
#include "services/mikrotik_service_manager.h"
#include "sim_fixture.h"
#include "test_peers.h"

#include <gtest/gtest.h>

namespace {
// Checks the router service's DHCP operations against a simulated router by the exact command
// texts they send and the failures they raise. LeaseTest seeds the server, pool, lease and ARP
// tables, then connects a fresh service and clears the received log, so sent() holds only the
// commands of the step under test, without identity prints. Locking switches the active server's
// pool to static-only. Unlocking gives back a remembered pool or the pool inside the server's
// network. Leases are made static, renamed through their comment and given speed limits in their
// rate-limit. Pure text helpers are reached through MikroTikServiceTestPeer, and the manager is
// checked for its connection guard.
const QString identityPrint = QStringLiteral("/system/identity/print");
const QString serverPath = QStringLiteral("/ip/dhcp-server");
const QString poolPath = QStringLiteral("/ip/pool");
const QString leasePath = QStringLiteral("/ip/dhcp-server/lease");
const QString arpPath = QStringLiteral("/ip/arp");

// Joins a sentence's words with spaces. For example, {"/ip/dhcp-server/set", "=.id=*1"} becomes
// "/ip/dhcp-server/set =.id=*1".
QString joined(const QStringList &words)
{
    return words.join(QLatin1Char(' '));
}

struct LeaseTest : ::testing::Test {
    ManualClock clock;
    SimulatedRouter router{&clock};
    LogCapture log;
    std::shared_ptr<MikroTikService> service;

    SimTable &table(const QString &path) { return *router.sim.router().table(path); }

    // A router with the given DHCP servers and pools only, and a phone (dynamic lease), a desktop (static
    // lease) and a tablet known to ARP alone.
    void seed(const QList<SimRow> &servers, const QList<SimRow> &pools)
    {
        // Servers and pools are replaced. Lease and ARP rows are added on top of whatever the
        // tables already hold.
        table(serverPath).clear();
        table(poolPath).clear();
        for (const SimRow &server : servers) {
            table(serverPath).insert(server);
        }
        for (const SimRow &pool : pools) {
            table(poolPath).insert(pool);
        }
        // In a fresh table the phone gets id *1 and the desktop *2, the ids the expected commands
        // below use.
        table(leasePath).insert(simRow({{"address", "192.168.88.20"},
                                        {"mac-address", "F0:18:98:2C:7B:11"},
                                        {"host-name", "iPhone"},
                                        {"status", "bound"},
                                        {"dynamic", "true"}}));
        // The desktop's comment carries both markers, and its rate-limit of "0/0" is read as no
        // limit.
        table(leasePath).insert(simRow({{"address", "192.168.88.21"},
                                        {"mac-address", "3C:6A:A7:41:9E:02"},
                                        {"comment", "Office PC [Tornvale STATIC] [Tornvale BAN]"},
                                        {"status", "bound"},
                                        {"dynamic", "false"},
                                        {"rate-limit", "0/0"}}));
        // This device is known to ARP alone with no lease, so lease operations on it fail after
        // resolving its address.
        table(arpPath).insert(simRow({{"address", "192.168.88.30"}, {"mac-address", "3C:22:FB:00:00:30"}}));
    }

    void seedOneServer()
    {
        seed({simRow({{"name", "defconf"},
                      {"interface", "bridge"},
                      {"address-pool", "default-dhcp"},
                      {"disabled", "false"}})},
             {simRow({{"name", "default-dhcp"}, {"ranges", "192.168.88.10-192.168.88.254"}})});
    }

    void connect()
    {
        // The service runs on the manual clock. Clearing the received log afterwards keeps
        // connect's own commands out of sent().
        service = MikroTikService::create(clock, SimulatedRouter::channelFactory(clock));
        ASSERT_TRUE(runTask(service->connect(router.connection())));
        router.sim.clearReceived();
    }

    // Every command the router received, without the liveness probes, as one text each.
    QStringList sent() const
    {
        QStringList commands;
        for (const auto &sentence : router.sim.received()) {
            // Only a sentence made of the identity print alone is dropped. Any other sentence is
            // kept in order, duplicates included.
            if (sentence.words != QStringList{identityPrint}) {
                commands.append(joined(sentence.words));
            }
        }
        return commands;
    }

    std::optional<QString> poolOfServer(const char *id)
    {
        return table(serverPath).value(QString::fromUtf8(id), QStringLiteral("address-pool"));
    }
};

// Each read of the DHCP servers is this print.
const QString serversPrint =
    QStringLiteral("/ip/dhcp-server/print =.proplist=.id,name,interface,address-pool,disabled");
// Every lease look-up sends its query word followed by this proplist.
const QString leaseLookupProps = QStringLiteral(
    "=.proplist=.id,address,mac-address,host-name,comment,dynamic,status,server,rate-limit,block-access");
} // namespace

TEST_F(LeaseTest, LockAndUnlockOneServer)
{
    seedOneServer();
    connect();
    // Each call reads the servers again. The lock reads the servers and then sets, and locking
    // again repeats the same set, which gives the six sentences below.
    EXPECT_FALSE(runTask(service->isNewConnectionsLocked()));
    EXPECT_TRUE(runTask(service->lockNewConnections()));
    EXPECT_TRUE(runTask(service->lockNewConnections())); // locked already: the same set again
    EXPECT_TRUE(runTask(service->isNewConnectionsLocked()));
    EXPECT_EQ(poolOfServer("*1"), QStringLiteral("static-only"));
    EXPECT_EQ(sent(),
              (QStringList{serversPrint, serversPrint,
                           QStringLiteral("/ip/dhcp-server/set =.id=*1 =address-pool=static-only"), serversPrint,
                           QStringLiteral("/ip/dhcp-server/set =.id=*1 =address-pool=static-only"), serversPrint}));

    // Without a remembered pool: the pool of the server's own network.
    router.sim.clearReceived();
    EXPECT_TRUE(runTask(service->unlockNewConnections()));
    EXPECT_EQ(sent(), (QStringList{serversPrint, QStringLiteral("/ip/pool/print =.proplist=name,ranges"),
                                   QStringLiteral("/ip/address/print =.proplist=address,interface,disabled"),
                                   QStringLiteral("/ip/dhcp-server/network/print =.proplist=address"),
                                   QStringLiteral("/ip/dhcp-server/set =.id=*1 =address-pool=default-dhcp")}));
    EXPECT_FALSE(runTask(service->isNewConnectionsLocked()));
    // A server that is not locked keeps its pool.
    router.sim.clearReceived();
    // The server already has a real pool, so the only thing sent is the server print.
    EXPECT_TRUE(runTask(service->unlockNewConnections()));
    EXPECT_EQ(sent(), QStringList{serversPrint});
}

// The pool an unlock gives back is the server's own: remembered at the lock, else the one inside its network, and
// never a guess.
TEST_F(LeaseTest, UnlockGivesBackThePoolOfTheServersOwnNetwork)
{
    const SimRow lan = simRow({{"name", "lan"}, {"interface", "bridge"}, {"address-pool", "lan-pool"}});
    const SimRow guests = simRow({{"name", "guests"}, {"interface", "wlan-guest"}, {"address-pool", "guest-pool"}});
    const SimRow lanPool = simRow({{"name", "lan-pool"}, {"ranges", "192.168.88.10-192.168.88.254"}});
    const SimRow guestPool = simRow({{"name", "guest-pool"}, {"ranges", "10.5.50.2-10.5.50.254"}});
    const SimRow vpnPool = simRow({{"name", "vpn-pool"}, {"ranges", "10.8.0.2-10.8.0.50"}});
    const SimRow printers = simRow({{"name", "printers"}, {"ranges", "192.168.88.200-192.168.88.210"}});
    struct Case {
        const char *what;
        QList<SimRow> servers;
        QList<SimRow> pools;
        bool rememberAtLock; // locked by this application (with its preferences), not by hand
        std::optional<SimFault> fault;
        QString pool;    // given back; empty: refused and still locked
        QString failure; // the start of the refusal
    };
    const Case cases[] = {
        {"one server", {lan}, {lanPool}, false, {}, QStringLiteral("lan-pool"), {}},
        {"beside a guest network, its pool first", {lan, guests}, {guestPool, lanPool}, false, {},
         QStringLiteral("lan-pool"), {}},
        {"a VPN pool listed first", {lan}, {vpnPool, lanPool}, false, {}, QStringLiteral("lan-pool"), {}},
        {"the pool it had, remembered", {simRow({{"name", "lan"}, {"interface", "bridge"},
                                                 {"address-pool", "printers"}})},
         {lanPool, printers}, true, {}, QStringLiteral("printers"), {}},
        {"nothing in its network", {lan}, {vpnPool, guestPool}, false, {}, {},
         QStringLiteral("Exception: No address pool lies in the network of DHCP server \"lan\"; pools: vpn-pool "
                        "(10.8.0.2-10.8.0.50), guest-pool (10.5.50.2-10.5.50.254). Nothing was changed.")},
        {"the pool list unreadable", {lan}, {lanPool}, false,
         SimFault::trap(QStringLiteral("not enough permissions (9)"), QStringLiteral("/ip/pool/print")), {},
         QStringLiteral("Exception: ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        seed(c.servers, c.pools);
        // The address table is rebuilt for each case, so the bridge and the guest interface carry
        // known networks.
        table(QStringLiteral("/ip/address")).clear();
        table(QStringLiteral("/ip/address"))
            .insert(simRow({{"address", "192.168.88.1/24"}, {"network", "192.168.88.0"}, {"interface", "bridge"}}));
        table(QStringLiteral("/ip/address"))
            .insert(simRow({{"address", "10.5.50.1/24"}, {"network", "10.5.50.0"}, {"interface", "wlan-guest"}}));
        const auto preferences = std::make_shared<MemoryPreferencesStore>();
        // A preferences store is passed only when the lock should remember the pool. Otherwise the
        // unlock must work it out from the networks.
        service = MikroTikService::create(clock, SimulatedRouter::channelFactory(clock), {}, {},
                                          c.rememberAtLock ? preferences : nullptr);
        ASSERT_TRUE(runTask(service->connect(router.connection())));
        if (c.rememberAtLock) {
            ASSERT_TRUE(runTask(service->lockNewConnections()));
        } else {
            // The server is marked locked directly in the table, the way a lock made by hand would
            // look, with nothing remembered.
            table(serverPath).setProperty(1, QStringLiteral("address-pool"), QStringLiteral("static-only"));
        }
        if (c.fault) {
            router.sim.addFault(*c.fault);
        }
        if (c.pool.isEmpty()) {
            // A refused unlock fails with a text starting with the case's failure, and the server
            // keeps static-only.
            EXPECT_TRUE(failureOf(startTask(service->unlockNewConnections())).startsWith(c.failure));
            EXPECT_EQ(poolOfServer("*1"), QStringLiteral("static-only"));
        } else {
            EXPECT_TRUE(runTask(service->unlockNewConnections()));
            EXPECT_EQ(poolOfServer("*1"), c.pool);
            // When remembering, the stored pool is removed once given back. In the other cases the
            // store is never used.
            EXPECT_TRUE(preferences->values.isEmpty()) << "the remembered pool is forgotten once given back";
        }
        // Each case uses a new service, so the old one is disconnected first.
        service->disconnect();
    }

    // With no servers, the lock fails with a message, while the lock check reports unlocked
    // instead of failing.
    seed({}, {});
    connect();
    EXPECT_EQ(failureOf(startTask(service->lockNewConnections())),
              QStringLiteral("Exception: No DHCP server was found."));
    EXPECT_FALSE(runTask(service->isNewConnectionsLocked()));
}

TEST_F(LeaseTest, ADisabledFirstServerIsNotTheOneThatLocks)
{
    // A router printing yes/no (RouterOS 6) and one printing true/false (RouterOS 7).
    for (const SimBoolStyle style : {SimBoolStyle::YesNo, SimBoolStyle::TrueFalse}) {
        // The same rows are read under both boolean spellings, so the disabled flag must be parsed
        // in each.
        SCOPED_TRACE(style == SimBoolStyle::YesNo ? "yes/no" : "true/false");
        router.sim.router().options().boolStyle = style;
        // The first server is disabled and already holds static-only. The enabled lan server is
        // *2, and that is the one the lock must set.
        seed({simRow({{"name", "old"}, {"address-pool", "static-only"}, {"disabled", "true"}}),
              simRow({{"name", "lan"}, {"address-pool", "default-dhcp"}, {"disabled", "false"}})},
             {simRow({{"name", "default-dhcp"}})});
        connect();
        // The disabled server's pool says nothing: the network is open.
        EXPECT_FALSE(runTask(service->isNewConnectionsLocked()));
        EXPECT_TRUE(runTask(service->lockNewConnections()));
        EXPECT_EQ(poolOfServer("*2"), QStringLiteral("static-only"));
        EXPECT_TRUE(runTask(service->isNewConnectionsLocked()));
        service->disconnect();
    }
    // All disabled: the first one is the server, and a disabled server locks nothing.
    seed({simRow({{"name", "old"}, {"address-pool", "static-only"}, {"disabled", "yes"}})}, {});
    connect();
    EXPECT_FALSE(runTask(service->isNewConnectionsLocked()));
}

TEST_F(LeaseTest, MakeClientStatic)
{
    seedOneServer();
    connect();
    struct Case {
        const char *name;
        QString ip;
        std::optional<QString> mac;
        QString failure; // empty: succeeds
        QStringList commands;
    };
    const QString byAddress20 =
        QStringLiteral("/ip/dhcp-server/lease/print ?=address=192.168.88.20 ") + leaseLookupProps;
    const QString byAddress21 =
        QStringLiteral("/ip/dhcp-server/lease/print ?=address=192.168.88.21 ") + leaseLookupProps;
    const QString byAddress40 =
        QStringLiteral("/ip/dhcp-server/lease/print ?=address=192.168.88.40 ") + leaseLookupProps;
    const QString byMac40 =
        QStringLiteral("/ip/dhcp-server/lease/print ?=mac-address=AA:00:00:00:00:40 ") + leaseLookupProps;
    // The address is trimmed before the look-up. The MAC is upper-cased and searched only after
    // the address finds nothing. An add carries the STATIC marker as its comment. A MAC alone
    // without a lease fails after its look-up. Blank IP and MAC fail before anything is sent.
    const Case cases[] = {
        {"static already: nothing sent", QStringLiteral(" 192.168.88.21 "), std::nullopt, {}, {byAddress21}},
        {"dynamic: made static",
         QStringLiteral("192.168.88.20"),
         std::nullopt,
         {},
         {byAddress20, QStringLiteral("/ip/dhcp-server/lease/make-static =numbers=*1")}},
        {"no lease, address and MAC: added",
         QStringLiteral("192.168.88.40"),
         QStringLiteral("aa:00:00:00:00:40"),
         {},
         {byAddress40, byMac40,
          QStringLiteral("/ip/dhcp-server/lease/add =address=192.168.88.40 =mac-address=AA:00:00:00:00:40 "
                         "=comment=[Tornvale STATIC]")}},
        {"no lease, MAC only",
         QString(),
         QStringLiteral("BB:00:00:00:00:41"),
         QStringLiteral("Exception: DHCP lease was not found for this client."),
         {QStringLiteral("/ip/dhcp-server/lease/print ?=mac-address=BB:00:00:00:00:41 ") + leaseLookupProps}},
        {"neither",
         QStringLiteral("  "),
         QStringLiteral(" "),
         QStringLiteral("Exception: IP or MAC is required to make a client static."),
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared for each case, so each case's commands are compared on their own.
        router.sim.clearReceived();
        auto done = startTask(service->makeClientStatic(c.ip, c.mac));
        if (c.failure.isEmpty()) {
            EXPECT_TRUE(resultOf(done));
        } else {
            EXPECT_EQ(failureOf(done), c.failure);
        }
        EXPECT_EQ(sent(), c.commands);
    }
    // After the loop the phone's lease, *1, is static.
    EXPECT_EQ(table(leasePath).value(QStringLiteral("*1"), QStringLiteral("dynamic")), QStringLiteral("false"));
}

TEST(LeaseRules, CommentWithADisplayNameKeepsTheMarkersInTheirOrder)
{
    struct Case {
        const char *comment;
        const char *name;
        const char *expected;
    };
    // The new name, trimmed, replaces the text, and the markers follow in STATIC then BAN order
    // whatever their old order. Without markers the comment becomes just the name. An empty name
    // leaves the markers alone.
    const Case cases[] = {
        {"Old name [Tornvale STATIC] [Tornvale BAN]", "New name", "New name [Tornvale STATIC] [Tornvale BAN]"},
        {"[Tornvale BAN] x [Tornvale STATIC]", " لپ‌تاپ رضا ",
         "لپ‌تاپ رضا [Tornvale STATIC] [Tornvale BAN]"},
        {"Another name", "Printer", "Printer"},
        {"", "Printer", "Printer"},
        {"[Tornvale STATIC]", "", "[Tornvale STATIC]"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MikroTikServiceTestPeer::leaseCommentWithDisplayName(QString::fromUtf8(c.comment),
                                                                       QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.expected))
            << c.comment;
    }
}

TEST_F(LeaseTest, RenameWritesTheCommentOfTheLease)
{
    seedOneServer();
    connect();
    // The name is trimmed, written in front of the desktop's markers on lease *2, and returned.
    EXPECT_EQ(
        runTask(service->setDhcpLeaseDisplayName(QStringLiteral("  کامپیوتر دفتر "), QStringLiteral("192.168.88.21"))),
        QStringLiteral("کامپیوتر دفتر"));
    EXPECT_EQ(sent().last(),
              QStringLiteral("/ip/dhcp-server/lease/set =.id=*2 =comment=کامپیوتر دفتر [Tornvale STATIC] "
                             "[Tornvale BAN]"));
    EXPECT_EQ(table(leasePath).value(QStringLiteral("*2"), QStringLiteral("comment")),
              QStringLiteral("کامپیوتر دفتر [Tornvale STATIC] [Tornvale BAN]"));

    router.sim.clearReceived();
    // A blank name fails before any look-up, so nothing is sent.
    EXPECT_EQ(
        failureOf(startTask(service->setDhcpLeaseDisplayName(QStringLiteral("   "), QStringLiteral("192.168.88.21")))),
        QStringLiteral("Exception: Display name is required."));
    EXPECT_TRUE(sent().isEmpty());
    // An address with no lease fails after its look-up.
    EXPECT_EQ(
        failureOf(startTask(service->setDhcpLeaseDisplayName(QStringLiteral("x"), QStringLiteral("192.168.88.99")))),
        QStringLiteral("Exception: DHCP lease was not found for this client."));
}

TEST(SpeedRules, RateTextsAndFlags)
{
    struct Case {
        const char *text;
        const char *formatted;
    };
    // Bare numbers are scaled to K, M or G: under 10 of a unit keeps one decimal, 10 or more keeps
    // none. For example, 2000000 gives 2.0M, 12000000 gives 12M, 9999 gives 10.0K, and 999999
    // stays 1000K because it is below a million. Suffixed text is trimmed and upper-cased. 0 and
    // unparsable text pass through unchanged.
    const Case cases[] = {
        {"10m/5m", "10M/5M"},
        {"1500000/800000", "1.5M/800K"},
        {"2000000", "2.0M"},
        {"12000000", "12M"},
        {"999999", "1000K"},
        {"750", "750"},
        {"fast", "fast"},
        {" 1.5g ", "1.5G"},
        {"0", "0"},
        {"2500000000/0", "2.5G/0"},
        {"10M/5M/1M", "10M/5M/1M"},
        {"", ""},
        {"9999", "10.0K"},
        {"10000", "10K"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MikroTikServiceTestPeer::formatRatePair(QString::fromUtf8(c.text)), QString::fromUtf8(c.formatted))
            << c.text;
    }
    // Blank, "0/0" and N/A in either case mean no usable limit.
    for (const char *unusable : {"", "  ", "0/0", "N/A", "n/a"}) {
        EXPECT_FALSE(MikroTikServiceTestPeer::hasUsableMaxLimit(QString::fromUtf8(unusable))) << unusable;
    }
    EXPECT_TRUE(MikroTikServiceTestPeer::hasUsableMaxLimit(QStringLiteral("10M/5M")));
    EXPECT_TRUE(MikroTikServiceTestPeer::isTruthy(QStringLiteral("YES")));
    EXPECT_TRUE(MikroTikServiceTestPeer::isTruthy(QStringLiteral("true")));
    // Only word forms count as true: "1" is false.
    EXPECT_FALSE(MikroTikServiceTestPeer::isTruthy(QStringLiteral("1")));
}

TEST_F(LeaseTest, SpeedLimitsLiveInTheLease)
{
    seedOneServer();
    connect();
    // The desktop's "0/0" is no limit; the phone has none.
    EXPECT_EQ(runTask(service->getClientSpeed(QStringLiteral("192.168.88.21"))), std::nullopt);
    EXPECT_EQ(runTask(service->getClientSpeed(QStringLiteral("192.168.88.20"))), std::nullopt);

    // Setting on the dynamic phone: made static, then the limit, in that order; read back by MAC.
    router.sim.clearReceived();
    // The /24 suffix is dropped from the target. The dynamic lease is made static before the set,
    // and 5000000 is written as 5.0M by the rule above.
    EXPECT_TRUE(runTask(service->setClientSpeed(QStringLiteral("192.168.88.20/24"), QStringLiteral("10m/5000000"))));
    const QString lookup20 = QStringLiteral("/ip/dhcp-server/lease/print ?=address=192.168.88.20 ") + leaseLookupProps;
    EXPECT_EQ(sent(), (QStringList{lookup20, QStringLiteral("/ip/dhcp-server/lease/make-static =numbers=*1"),
                                   QStringLiteral("/ip/dhcp-server/lease/set =.id=*1 =rate-limit=10M/5.0M")}));
    // Reading back by lower-case MAC finds the same lease and reports the lease as the limit's
    // source.
    const auto speed = runTask(service->getClientSpeed(QStringLiteral("f0:18:98:2c:7b:11")));
    ASSERT_TRUE(speed.has_value());
    EXPECT_EQ(speed->toJson(),
              QByteArray(R"({"max_limit":"10M/5.0M","rate_limit":"10M/5.0M","lease_id":"*1","source":"dhcp_lease"})"));

    // Removing it from the (now static) lease sends the set with an empty rate.
    router.sim.clearReceived();
    // The lease is now static, so no make-static is sent, only the set with an empty rate.
    EXPECT_TRUE(runTask(service->removeClientSpeed(QStringLiteral("192.168.88.20"))));
    EXPECT_EQ(sent(), (QStringList{lookup20, QStringLiteral("/ip/dhcp-server/lease/set =.id=*1 =rate-limit=")}));
    EXPECT_EQ(runTask(service->getClientSpeed(QStringLiteral("192.168.88.20"))), std::nullopt);

    // Removing a limit that a dynamic lease does not have sends nothing.
    table(leasePath).insert(simRow({{"address", "192.168.88.22"},
                                    {"mac-address", "AA:00:00:00:00:22"},
                                    {"status", "bound"},
                                    {"dynamic", "true"}}));
    router.sim.clearReceived();
    EXPECT_TRUE(runTask(service->removeClientSpeed(QStringLiteral("192.168.88.22"))));
    // A dynamic lease without a limit needs no change, so only the look-up is sent.
    EXPECT_EQ(sent().size(), 1); // the look-up alone

    // Targets that cannot be resolved, and a device without a lease.
    EXPECT_EQ(failureOf(startTask(service->setClientSpeed(QStringLiteral("printer"), QStringLiteral("1M")))),
              QStringLiteral("Exception: ") + SpeedLimits::unresolvedTarget + QStringLiteral("printer"));
    // The ARP-only MAC resolves to its address, and the failure names that address because no
    // lease holds it.
    EXPECT_EQ(failureOf(startTask(service->removeClientSpeed(QStringLiteral("3C:22:FB:00:00:30")))),
              QStringLiteral("Exception: DHCP lease for 192.168.88.30 was not found."));
    // Reading the speed of a target that cannot be resolved gives no limit instead of failing.
    EXPECT_EQ(runTask(service->getClientSpeed(QStringLiteral("not an address"))), std::nullopt);
}

TEST_F(LeaseTest, ManagerForwardsBehindItsGuard)
{
    seedOneServer();
    AppLifecycle lifecycle;
    SettingsService settings(std::make_shared<MemoryPreferencesStore>(), std::make_shared<MemoryCredentialStore>(),
                             clock);
    MikroTikServiceManager manager(settings, clock, lifecycle, SimulatedRouter::channelFactory(clock));
    // Before connect, each forwarded call fails with this guard text. After connect the same calls
    // reach the router.
    const QString guard = QStringLiteral("Exception: Connection is not established");
    EXPECT_EQ(failureOf(startTask(manager.lockNewConnections())), guard);
    EXPECT_EQ(failureOf(startTask(manager.unlockNewConnections())), guard);
    EXPECT_EQ(failureOf(startTask(manager.makeClientStatic(QStringLiteral("192.168.88.20")))), guard);
    EXPECT_EQ(
        failureOf(startTask(manager.setDhcpLeaseDisplayName(QStringLiteral("x"), QStringLiteral("192.168.88.20")))),
        guard);
    ASSERT_TRUE(runTask(manager.connect(router.connection())));
    EXPECT_TRUE(runTask(manager.lockNewConnections()));
    // The make-static and rename calls work on the phone's lease while the lock is on.
    EXPECT_TRUE(runTask(manager.makeClientStatic(QStringLiteral("192.168.88.20"))));
    EXPECT_EQ(runTask(manager.setDhcpLeaseDisplayName(QStringLiteral("Phone"), QStringLiteral("192.168.88.20"))),
              QStringLiteral("Phone"));
    EXPECT_TRUE(runTask(manager.unlockNewConnections()));
    manager.disconnect();
}
