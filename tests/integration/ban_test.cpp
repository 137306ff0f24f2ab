// Bans, the banned list, the unban and the automatic re-ban against the simulated router: what they write,
// word for word, what they leave alone, and what the router holds afterwards.
#include "log_capture.h"
#include "memory_stores.h"
#include "services/device_fingerprint_service.h"
#include "services/mikrotik_service_manager.h"
#include "sim_fixture.h"
#include "sim_scenario.h"
#include "test_peers.h"

#include <gtest/gtest.h>

namespace {
const QString identityPrint = QStringLiteral("/system/identity/print");
const QString leasePath = QStringLiteral("/ip/dhcp-server/lease");
const QString arpPath = QStringLiteral("/ip/arp");
const QString rawPath = QStringLiteral("/ip/firewall/raw");
const QString accessListPath = QStringLiteral("/interface/wireless/access-list");
const QString registrationPath = QStringLiteral("/interface/wireless/registration-table");

const QString phoneIp = QStringLiteral("192.168.88.20");
const QString phoneMac = QStringLiteral("F0:18:98:2C:7B:11");
const QString laptopIp = QStringLiteral("192.168.88.21");
const QString laptopMac = QStringLiteral("A0:A4:C5:19:E2:31");

std::optional<QString> text(const QString &value)
{
    return value;
}

// The PC's interfaces: only the MAC of the one that carries an address matters here.
class PcInterfaces : public NetworkInterfaces {
public:
    QList<InterfaceAddress> addresses() const override { return {}; }
    QString hardwareAddressOf(const QString &address) const override { return macByAddress.value(address); }
    QHash<QString, QString> macByAddress;
};

struct BanTest : ::testing::Test {
    ManualClock clock;
    SimulatedRouter router{&clock};
    LogCapture log;
    std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<DeviceFingerprintService> fingerprints =
        std::make_shared<DeviceFingerprintService>(preferences, clock);
    std::optional<QString> pcAddress; // what the PC's own network says its address is
    std::shared_ptr<PcInterfaces> pcInterfaces = std::make_shared<PcInterfaces>();
    std::shared_ptr<MikroTikService> service;

    SimTable &table(const QString &path) { return *router.sim.router().table(path); }

    // A phone on Wi-Fi with a dynamic lease and a laptop on a static lease named "Laptop", both in ARP.
    BanTest()
    {
        table(QStringLiteral("/system/resource"))
            .insert(simRow({{"version", "7.16.2 (stable)"}, {"board-name", "hAP ac^2"}}));
        table(leasePath).insert(simRow({{"address", "192.168.88.20"},
                                        {"mac-address", "F0:18:98:2C:7B:11"},
                                        {"host-name", "Alis-iPhone"},
                                        {"status", "bound"},
                                        {"server", "defconf"},
                                        {"dynamic", "true"}}));
        table(leasePath).insert(simRow({{"address", "192.168.88.21"},
                                        {"mac-address", "A0:A4:C5:19:E2:31"},
                                        {"host-name", "LAPTOP-9QX2M7RT"},
                                        {"comment", "Laptop"},
                                        {"status", "bound"},
                                        {"server", "defconf"},
                                        {"dynamic", "false"}}));
        table(arpPath).insert(simRow({{"address", "192.168.88.20"}, {"mac-address", "F0:18:98:2C:7B:11"}}));
        table(arpPath).insert(simRow({{"address", "192.168.88.21"}, {"mac-address", "A0:A4:C5:19:E2:31"}}));
        table(registrationPath)
            .insert(
                simRow({{"mac-address", "F0:18:98:2C:7B:11"}, {"interface", "wlan1"}, {"last-ip", "192.168.88.20"}}));
    }

    void connect()
    {
        HostNetwork host{[this]() -> QCoro::Task<std::optional<QString>> {
                             co_await NextTurn{};
                             std::optional<QString> answer = pcAddress; // (co_return moves what it names)
                             co_return answer;
                         },
                         pcInterfaces};
        service = MikroTikService::create(clock, SimulatedRouter::channelFactory(clock), host, fingerprints);
        ASSERT_TRUE(runTask(service->connect(router.connection())));
        runTask(service->getRouterInfo());
        router.sim.clearReceived();
    }

    // Every command the router received, without the liveness probes, as one text each.
    QStringList sent() const
    {
        QStringList commands;
        for (const auto &sentence : router.sim.received()) {
            if (sentence.words != QStringList{identityPrint}) {
                commands.append(sentence.words.join(QLatin1Char(' ')));
            }
        }
        return commands;
    }
    // The commands that change the router.
    QStringList writes() const
    {
        QStringList commands;
        for (const QString &command : sent()) {
            const QString word = command.section(QLatin1Char(' '), 0, 0);
            if (!word.endsWith(QLatin1String("/print"))) {
                commands.append(command);
            }
        }
        return commands;
    }
    // One column of a menu, row by row.
    QStringList column(const QString &path, const QString &property) { return simColumn(table(path), property); }
    qsizetype rowCount(const QString &path) { return table(path).items().size(); }
    // Changes properties of the row with the id "*N".
    void update(const QString &path, quint32 id, std::initializer_list<std::pair<const char *, const char *>> pairs)
    {
        for (const auto &[name, newValue] : pairs) {
            table(path).setProperty(id, QString::fromUtf8(name), QString::fromUtf8(newValue));
        }
    }
    std::optional<QString> value(const QString &path, const char *id, const char *property)
    {
        return table(path).value(QString::fromUtf8(id), QString::fromUtf8(property));
    }
    void addRaw(std::initializer_list<std::pair<const char *, const char *>> pairs)
    {
        SimRow rule = simRow({{"chain", "prerouting"}, {"action", "drop"}, {"disabled", "false"}});
        for (const auto &[name, ruleValue] : pairs) {
            rule.append({QString::fromUtf8(name), QString::fromUtf8(ruleValue)});
        }
        table(rawPath).insert(rule);
    }
};

// A ban's comments name the device's MAC, so that each object can be told whose it is.
const QString phoneBan = QStringLiteral("[Tornvale BAN] Manual ban [F0:18:98:2C:7B:11]");
const QString banAddress = QStringLiteral("/ip/firewall/raw/add =chain=prerouting =action=drop =comment=") + phoneBan +
                           QStringLiteral(" - IP =src-address=192.168.88.20");
const QString banMac = QStringLiteral("/ip/firewall/raw/add =chain=prerouting =action=drop =comment=") + phoneBan +
                       QStringLiteral(" - MAC =src-mac-address=F0:18:98:2C:7B:11");
const QString blockPhoneLease =
    QStringLiteral("/ip/dhcp-server/lease/set =.id=*1 =block-access=yes =comment=[Tornvale BAN]");
} // namespace

TEST_F(BanTest, BanningTwiceKeepsOneObjectOfEachKind)
{
    connect();
    EXPECT_TRUE(runTask(service->banClient(phoneIp)));
    EXPECT_EQ(writes(),
              (QStringList{QStringLiteral("/ip/dhcp-server/lease/make-static =numbers=*1"), banAddress, banMac,
                           blockPhoneLease,
                           QStringLiteral("/interface/wireless/access-list/add =mac-address=F0:18:98:2C:7B:11 "
                                          "=authentication=no =forwarding=no =comment=") +
                               phoneBan + QStringLiteral(" - Wireless")}));

    // The same ban again: nothing new, the lease and the access-list entry set as they are.
    router.sim.clearReceived();
    EXPECT_TRUE(runTask(service->banClient(phoneIp, QStringLiteral("  "))));
    const QString setEntry =
        QStringLiteral("/interface/wireless/access-list/set =.id=*1 =authentication=no =forwarding=no =disabled=no "
                       "=comment=[Tornvale BAN] ");
    EXPECT_EQ(writes(),
              (QStringList{blockPhoneLease, setEntry + QStringLiteral("Manual ban [F0:18:98:2C:7B:11] - Wireless")}));

    // A new reason rewrites the comments of the same objects; a managed rule someone disabled is enabled again.
    update(rawPath, 2, {{"disabled", "true"}});
    router.sim.clearReceived();
    EXPECT_TRUE(runTask(service->banClient(phoneIp, QStringLiteral(" Spam "), phoneMac.toLower())));
    const QString spam = QStringLiteral("[Tornvale BAN] Spam [F0:18:98:2C:7B:11]");
    EXPECT_EQ(
        writes(),
        (QStringList{
            QStringLiteral("/ip/firewall/raw/set =.id=*1 =disabled=no =comment=") + spam + QStringLiteral(" - IP"),
            QStringLiteral("/ip/firewall/raw/set =.id=*2 =disabled=no =comment=") + spam + QStringLiteral(" - MAC"),
            blockPhoneLease, setEntry + QStringLiteral("Spam [F0:18:98:2C:7B:11] - Wireless")}));
    EXPECT_EQ(column(rawPath, QStringLiteral("comment")),
              (QStringList{spam + QStringLiteral(" - IP"), spam + QStringLiteral(" - MAC")}));
    EXPECT_EQ(column(rawPath, QStringLiteral("disabled")),
              (QStringList{QStringLiteral("false"), QStringLiteral("false")}));
    EXPECT_EQ(column(accessListPath, QStringLiteral("comment")), QStringList{spam + QStringLiteral(" - Wireless")});

    // The same comment on a disabled rule: only enabled again.
    update(rawPath, 1, {{"disabled", "true"}});
    router.sim.clearReceived();
    EXPECT_TRUE(runTask(service->banClient(phoneIp, QStringLiteral("Spam"))));
    EXPECT_EQ(writes().first(),
              QStringLiteral("/ip/firewall/raw/set =.id=*1 =disabled=no =comment=") + spam + QStringLiteral(" - IP"));
    EXPECT_EQ(value(leasePath, "*1", "block-access"), QStringLiteral("true"));
    EXPECT_EQ(value(leasePath, "*1", "dynamic"), QStringLiteral("false"));
}

TEST_F(BanTest, ObjectsWithAForeignCommentAreNotReused)
{
    addRaw({{"src-address", "192.168.88.20"}, {"comment", "kids: no internet after ten"}});
    table(accessListPath)
        .insert(simRow({{"mac-address", "F0:18:98:2C:7B:11"}, {"authentication", "false"}, {"comment", "kids"}}));
    // Blocked by hand: left alone, not re-commented.
    update(leasePath, 1, {{"block-access", "true"}, {"comment", "by hand"}});
    connect();
    EXPECT_TRUE(runTask(service->banClient(phoneIp)));
    EXPECT_EQ(column(rawPath, QStringLiteral("comment")),
              (QStringList{QStringLiteral("kids: no internet after ten"), phoneBan + QStringLiteral(" - IP"),
                           phoneBan + QStringLiteral(" - MAC")}));
    EXPECT_EQ(column(accessListPath, QStringLiteral("comment")),
              (QStringList{QStringLiteral("kids"), phoneBan + QStringLiteral(" - Wireless")}));
    EXPECT_EQ(value(leasePath, "*1", "comment"), QStringLiteral("by hand"));
}

TEST_F(BanTest, BansByAddressAloneOrByMacAlone)
{
    connect();
    // An address that neither the leases nor ARP know: the rule by address and nothing else.
    EXPECT_TRUE(runTask(service->banClient(QStringLiteral("192.168.88.99"))));
    QStringList written = writes();
    EXPECT_EQ(written,
              (QStringList{QStringLiteral("/ip/firewall/raw/add =chain=prerouting =action=drop "
                                          "=comment=[Tornvale BAN] Manual ban - IP =src-address=192.168.88.99")}));
    for (const QString &command : sent()) {
        EXPECT_FALSE(command.startsWith(accessListPath)) << command.toStdString();
    }

    // A MAC and no address: the rule by MAC, the lease block and the access-list entry.
    router.sim.clearReceived();
    EXPECT_TRUE(runTask(service->banClient(QString(), QString(), laptopMac.toLower())));
    written = writes();
    written.removeIf([](const QString &command) { return command.contains(QLatin1String("make-static")); });
    EXPECT_EQ(written,
              (QStringList{QStringLiteral("/ip/firewall/raw/add =chain=prerouting =action=drop "
                                          "=comment=[Tornvale BAN] Manual ban [A0:A4:C5:19:E2:31] - MAC "
                                          "=src-mac-address=A0:A4:C5:19:E2:31"),
                           QStringLiteral("/ip/dhcp-server/lease/set =.id=*2 =block-access=yes "
                                          "=comment=Laptop [Tornvale BAN]"),
                           QStringLiteral("/interface/wireless/access-list/add =mac-address=A0:A4:C5:19:E2:31 "
                                          "=authentication=no =forwarding=no "
                                          "=comment=[Tornvale BAN] Manual ban [A0:A4:C5:19:E2:31] - Wireless")}));

    // Neither: nothing changes.
    router.sim.clearReceived();
    EXPECT_TRUE(runTask(service->banClient(QString())));
    EXPECT_EQ(writes(), QStringList());
}

TEST_F(BanTest, LeaseCommentsAreMarkedAndCleaned)
{
    struct Case {
        const char *comment;
        const char *blockAccess;
        bool block;
        const char *after;
        bool changed;
    };
    const Case cases[] = {
        {"Laptop", "false", true, "Laptop [Tornvale BAN]", true},
        {"", "false", true, "[Tornvale BAN]", true},
        {"  Laptop [Tornvale BAN] ", "true", true, "Laptop [Tornvale BAN]", true},
        {"by hand", "yes", true, "by hand", false}, // someone else's block
        {"Laptop [Tornvale BAN]", "true", false, "Laptop", true},
        {"Laptop  [Tornvale BAN]", "true", false, "Laptop", true},
        {"[Tornvale BAN] Laptop [Tornvale BAN]", "false", false, "Laptop", true},
        {"Laptop", "false", false, "Laptop", false}, // neither blocked nor marked
    };
    connect();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.comment) + (c.block ? " / block" : " / unblock"));
        update(leasePath, 2, {{"comment", c.comment}, {"block-access", c.blockAccess}});
        const bool changed = runTask(
            MikroTikServiceTestPeer::setDhcpBlockForTarget(*service, false, c.block, text(laptopMac), std::nullopt));
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(value(leasePath, "*2", "comment"), QString::fromUtf8(c.after));
        if (c.changed) {
            EXPECT_EQ(value(leasePath, "*2", "block-access"),
                      c.block ? QStringLiteral("true") : QStringLiteral("false"));
        }
    }
    // The unban's unblock takes every lease of the device, marked or not.
    update(leasePath, 2, {{"comment", "Laptop"}, {"block-access", "false"}});
    EXPECT_TRUE(runTask(
        MikroTikServiceTestPeer::setDhcpBlockForTarget(*service, true, false, text(laptopMac), text(laptopIp))));
}

// The banned list shows a device under the name the user gave its lease, not under its host name.
TEST_F(BanTest, ABannedDeviceIsListedUnderItsOwnName)
{
    connect();
    update(leasePath, 2,
           {{"comment", "Switch - server room [Tornvale BAN]"}, {"host-name", "CRS-Office"}, {"block-access", "true"}});
    const QList<BannedGroup> banned = runTask(service->getBannedClients());
    const auto laptop = std::find_if(banned.cbegin(), banned.cend(),
                                     [](const BannedGroup &group) { return group.macAddress == laptopMac; });
    ASSERT_NE(laptop, banned.cend());
    EXPECT_EQ(laptop->hostName, QStringLiteral("Switch - server room"));
}

TEST_F(BanTest, TextsInACodePageAreReadAsPersianAndWrittenBackByteForByte)
{
    // The laptop's lease as a Persian Windows tool left it: comment and host name in Windows-1256.
    const QByteArray comment = simCodePageBytes(QStringLiteral("windows-1256"), QStringLiteral("لپ‌تاپ علی"));
    const QByteArray hostName = simCodePageBytes(QStringLiteral("windows-1256"), QStringLiteral("کامپیوتر-مدیر"));
    SimItem *lease = table(leasePath).item(2);
    ASSERT_NE(lease, nullptr);
    lease->set("comment", comment);
    lease->set("host-name", hostName);
    lease->set("dynamic", "true");
    const auto leaseBytes = [this](const char *property) {
        const QByteArray *bytes = table(leasePath).item(2)->find(property);
        return bytes ? *bytes : QByteArray();
    };
    connect();

    // Read as the Persian they are, yeh as the code page has it (the Arabic letter).
    const auto asRead = [](QString text) { return text.replace(QChar(0x06CC), QChar(0x064A)); };
    const QString shownName = asRead(QStringLiteral("لپ‌تاپ علی"));
    const Reply leases = runTask(service->getPhase1BoundDhcpLeases());
    const auto laptop = std::find_if(leases.begin(), leases.end(), [](const ReplyRow &row) {
        return row.value(QStringLiteral("address")) == laptopIp;
    });
    ASSERT_NE(laptop, leases.end());
    EXPECT_EQ(laptop->value(QStringLiteral("host-name")), asRead(QStringLiteral("کامپیوتر-مدیر")));
    EXPECT_EQ(laptop->value(QStringLiteral("comment")), shownName);

    // A ban adds its marker to the very bytes; the unban takes it away and leaves them as they were.
    ASSERT_TRUE(runTask(
        service->banClientWithFingerprint(text(laptopIp), text(shownName), text(laptopMac), std::nullopt)));
    EXPECT_EQ(leaseBytes("comment"), comment + " [Tornvale BAN]");
    // The fingerprint and the ban's comments are built from the decoded name, never from replacement marks.
    const QList<DeviceFingerprint> stored = runTask(fingerprints->getBannedFingerprints());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].hostname, text(shownName));
    for (const QString &raw : column(rawPath, QStringLiteral("comment"))) {
        EXPECT_TRUE(raw.contains(shownName)) << raw.toStdString();
    }
    ASSERT_TRUE(runTask(
        service->unbanClientWithFingerprint(text(laptopIp), text(shownName), text(laptopMac), std::nullopt)));
    EXPECT_EQ(leaseBytes("comment"), comment);

    // A fingerprint whose name was typed with the Persian yeh is the same name: the re-ban marks the same
    // bytes again. Make-static keeps them (the router's own step).
    pcAddress = phoneIp;
    runTask(fingerprints->saveBannedFingerprint(DeviceFingerprint::fromClientInfo(
        std::nullopt, std::nullopt, text(QStringLiteral("لپ‌تاپ علی")), std::nullopt)));
    ASSERT_EQ(runTask(service->checkAndBanBannedDevices()).size(), 1);
    EXPECT_EQ(leaseBytes("comment"), comment + " [Tornvale BAN]");
    EXPECT_TRUE(runTask(service->makeClientStatic(laptopIp, laptopMac)));
    EXPECT_EQ(leaseBytes("comment"), comment + " [Tornvale BAN]");
    EXPECT_EQ(leaseBytes("host-name"), hostName);

    // A new name is the user's text: UTF-8, with the marker kept.
    EXPECT_EQ(runTask(service->setDhcpLeaseDisplayName(QStringLiteral("لپ‌تاپ کار"), laptopIp, laptopMac)),
              QStringLiteral("لپ‌تاپ کار"));
    EXPECT_EQ(leaseBytes("comment"), QStringLiteral("لپ‌تاپ کار [Tornvale BAN]").toUtf8());

    // Nothing this application wrote carried a replacement character.
    for (const auto &sentence : router.sim.received()) {
        for (const QByteArray &word : sentence.bytes) {
            EXPECT_FALSE(word.contains("\xEF\xBF\xBD")) << word.toStdString();
        }
    }
}

TEST_F(BanTest, ARouterWithoutForwardingOnItsAccessListStillGetsTheEntry)
{
    router.sim.router().options().accessListForwarding = false;
    connect();
    EXPECT_TRUE(runTask(service->banClient(phoneIp)));
    QStringList accessCommands;
    for (const QString &command : sent()) {
        if (command.startsWith(accessListPath + QStringLiteral("/add"))) {
            accessCommands.append(command);
        }
    }
    const QString add = QStringLiteral("/interface/wireless/access-list/add =mac-address=F0:18:98:2C:7B:11 "
                                       "=authentication=no ");
    const QString comment = QStringLiteral("=comment=") + phoneBan + QStringLiteral(" - Wireless");
    EXPECT_EQ(accessCommands, (QStringList{add + QStringLiteral("=forwarding=no ") + comment, add + comment}));
    EXPECT_EQ(value(accessListPath, "*1", "authentication"), QStringLiteral("false"));

    // Banning again sets the entry, again without "forwarding".
    router.sim.clearReceived();
    EXPECT_TRUE(runTask(service->banClient(phoneIp, QStringLiteral("again"))));
    EXPECT_EQ(value(accessListPath, "*1", "comment"),
              QStringLiteral("[Tornvale BAN] again [F0:18:98:2C:7B:11] - Wireless"));
    EXPECT_EQ(rowCount(accessListPath), 1);
}

TEST_F(BanTest, ABanWithoutAChannelFailsCleanly)
{
    connect();
    // The connection goes away while the ban reads the raw table: the add that follows has no channel.
    router.sim.addFault(SimFault::delay(1'000, QStringLiteral("/ip/firewall/raw/print")));
    const Completion<bool> ban = startTask(service->banClient(phoneIp));
    ASSERT_TRUE(spinUntil([&] {
        return sent().contains(QStringLiteral("/ip/firewall/raw/print ?=src-address=192.168.88.20 "
                                              "=.proplist=.id,chain,action,src-address,src-mac-address,comment,"
                                              "disabled"));
    }));
    service->disconnect();
    clock.advance(MikroTikService::defaultTimeout); // the reply the closed channel forgot times out
    EXPECT_EQ(failureOf(ban),
              QStringLiteral("Exception: Ban failed: Exception: اتصال برقرار نشده یا احراز هویت انجام نشده"));
    EXPECT_TRUE(rowCount(rawPath) == 0);

    // Without any connection the ban is refused before anything is sent.
    router.sim.clearReceived();
    EXPECT_EQ(failureOf(startTask(service->banClient(phoneIp))), QStringLiteral("Exception: Cannot connect to router"));
    EXPECT_EQ(sent(), QStringList());
}

TEST_F(BanTest, TheFullListJoinsRulesLeasesAndEntries)
{
    // A ban whose device has gone (no lease, no ARP entry): two devices to the full list, one ban to the fast.
    addRaw({{"src-address", "192.168.88.50"}, {"comment", "[Tornvale BAN] Manual ban - IP"}});
    addRaw({{"src-mac-address", "3C:22:FB:00:00:50"}, {"comment", "[Tornvale BAN] Manual ban - MAC"}});
    // A lease blocked by hand, an uncommented refusing entry, and one with a foreign comment.
    update(leasePath, 2, {{"block-access", "true"}});
    table(accessListPath).insert(simRow({{"mac-address", "F0:18:98:2C:7B:11"}, {"authentication", "false"}}));
    table(accessListPath)
        .insert(simRow({{"mac-address", "3C:22:FB:00:00:77"}, {"forwarding", "false"}, {"comment", "kids"}}));
    connect();

    const QList<BannedGroup> full = runTask(service->getBannedClients());
    QStringList maps;
    for (const BannedGroup &group : full) {
        maps.append(QString::fromUtf8(group.toMap().toJson()));
    }
    EXPECT_EQ(maps, (QStringList{
                        QStringLiteral(R"({"address":"192.168.88.50","mac_address":null,"chains":["prerouting"],)"
                                       R"("rule_ids":["*1"],"comment":"[Tornvale BAN] Manual ban - IP",)"
                                       R"("raw_blocked":true,"dhcp_blocked":false,"wireless_blocked":false})"),
                        QStringLiteral(R"({"address":null,"mac_address":"3C:22:FB:00:00:50","chains":["prerouting"],)"
                                       R"("rule_ids":["*2"],"comment":"[Tornvale BAN] Manual ban - MAC",)"
                                       R"("raw_blocked":true,"dhcp_blocked":false,"wireless_blocked":false})"),
                        QStringLiteral(R"({"address":"192.168.88.21","mac_address":"A0:A4:C5:19:E2:31","chains":[],)"
                                       R"("rule_ids":[],"comment":"Laptop","raw_blocked":false,"dhcp_blocked":true,)"
                                       R"("wireless_blocked":false,"host_name":"Laptop","dhcp_status":"bound"})"),
                        QStringLiteral(R"({"address":"192.168.88.20","mac_address":"F0:18:98:2C:7B:11","chains":[],)"
                                       R"("rule_ids":[],"comment":"","raw_blocked":false,"dhcp_blocked":false,)"
                                       R"("wireless_blocked":true,"host_name":"Alis-iPhone","dhcp_status":"bound"})"),
                        QStringLiteral(R"({"address":null,"mac_address":"3C:22:FB:00:00:77","chains":[],)"
                                       R"("rule_ids":[],"comment":"kids","raw_blocked":false,"dhcp_blocked":false,)"
                                       R"("wireless_blocked":true})"),
                    }));
    EXPECT_EQ(sent(), (QStringList{
                          QStringLiteral("/ip/firewall/raw/print "
                                         "=.proplist=.id,chain,action,src-address,src-mac-address,comment"),
                          QStringLiteral("/ip/dhcp-server/lease/print "
                                         "=.proplist=.id,address,mac-address,host-name,status,block-access,comment"),
                          QStringLiteral("/ip/arp/print =.proplist=.id,address,mac-address,interface"),
                          QStringLiteral("/interface/wireless/access-list/print "
                                         "=.proplist=.id,mac-address,authentication,forwarding,action,comment"),
                          // A router without IPv6 refuses its menu: asked once in a log-in, never again.
                          QStringLiteral("/ipv6/settings/print =.proplist=disable-ipv6"),
                      }));

    const QList<BannedGroup> fast = runTask(service->getBannedClientsFast());
    ASSERT_EQ(fast.size(), 1);
    EXPECT_EQ(fast[0].address, text(QStringLiteral("192.168.88.50")));
    EXPECT_EQ(fast[0].macAddress, text(QStringLiteral("3C:22:FB:00:00:50")));
    EXPECT_EQ(fast[0].ruleIds, (QStringList{QStringLiteral("*1"), QStringLiteral("*2")}));

    // The unban lifts the hand-made block and the uncommented entry; the foreign entry stays.
    EXPECT_TRUE(runTask(service->unbanClient(laptopIp)));
    EXPECT_EQ(value(leasePath, "*2", "block-access"), QStringLiteral("false"));
    EXPECT_TRUE(runTask(service->unbanClient(phoneIp)));
    EXPECT_TRUE(runTask(service->unbanClient(QString(), QStringLiteral("3C:22:FB:00:00:77"))));
    EXPECT_EQ(column(accessListPath, QStringLiteral("comment")), QStringList{QStringLiteral("kids")});
}

TEST_F(BanTest, ARouterWithoutWirelessGetsNoAccessListCommand)
{
    table(QStringLiteral("/system/resource")).clear();
    table(QStringLiteral("/system/resource")).insert(simRow({{"version", "7.16.2 (stable)"}, {"board-name", "LHG5"}}));
    table(accessListPath).insert(simRow({{"mac-address", "F0:18:98:2C:7B:11"}, {"authentication", "false"}}));
    connect();
    EXPECT_TRUE(runTask(service->banClient(phoneIp)));
    const QList<BannedGroup> banned = runTask(service->getBannedClients());
    ASSERT_EQ(banned.size(), 1);
    EXPECT_FALSE(banned[0].wirelessBlocked);
    EXPECT_TRUE(banned[0].dhcpBlocked);
    EXPECT_TRUE(runTask(service->unbanClient(phoneIp)));
    for (const QString &command : sent()) {
        EXPECT_FALSE(command.startsWith(QLatin1String("/interface/wireless"))) << command.toStdString();
    }
}

TEST_F(BanTest, UnbanLiftsEveryMeansAndChecksAgain)
{
    connect();
    ASSERT_TRUE(runTask(service->banClient(phoneIp)));
    router.sim.clearReceived();
    log.clear();
    EXPECT_TRUE(runTask(service->unbanClient(QStringLiteral(" 192.168.88.20 "))));
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("/ip/firewall/raw/remove =.id=*1"),
                                     QStringLiteral("/ip/firewall/raw/remove =.id=*2"),
                                     QStringLiteral("/ip/dhcp-server/lease/set =.id=*1 =block-access=no =comment="),
                                     QStringLiteral("/interface/wireless/access-list/remove =.id=*1")}));
    EXPECT_EQ(
        log.linesStartingWith(QStringLiteral("[UNBAN]")),
        (QStringList{QStringLiteral("[UNBAN] target ip=192.168.88.20 mac=F0:18:98:2C:7B:11"),
                     QStringLiteral("[UNBAN] raw rules removed: 2"), QStringLiteral("[UNBAN] dhcp unblocked: true"),
                     QStringLiteral("[UNBAN] wireless unblocked: true"),
                     QStringLiteral("[UNBAN] still banned after cleanup: false")}));
    EXPECT_TRUE(rowCount(rawPath) == 0);
    EXPECT_TRUE(rowCount(accessListPath) == 0);

    // Nothing to go by: false, and nothing sent.
    router.sim.clearReceived();
    EXPECT_FALSE(runTask(service->unbanClient(QStringLiteral("  "))));
    EXPECT_EQ(sent(), QStringList());
}

TEST_F(BanTest, OneDevicesUnbanNeverLiftsAnothers)
{
    connect();
    // Two devices banned for the same reason, as two phones of one model are for their shared fingerprint.
    const QString reason = QStringLiteral("Banned: iphone");
    ASSERT_TRUE(runTask(service->banClient(phoneIp, reason)));
    ASSERT_TRUE(runTask(service->banClient(laptopIp, reason)));
    EXPECT_EQ(runTask(service->getBannedClientsFast()).size(), 2);

    // The laptop's ARP entry and lease go; unbanned by its MAC alone, its rule on its old address goes with it.
    table(arpPath).erase(2);
    table(leasePath).erase(2);
    log.clear();
    EXPECT_TRUE(runTask(service->unbanClient(QString(), laptopMac)));
    EXPECT_TRUE(log.contains(QStringLiteral("[UNBAN] raw rules removed by mac: 2")));
    EXPECT_TRUE(log.contains(QStringLiteral("[UNBAN] still banned after cleanup (mac-only): false")));
    // The phone keeps its whole ban.
    EXPECT_EQ(column(rawPath, QStringLiteral("comment")),
              (QStringList{QStringLiteral("[Tornvale BAN] Banned: iphone [F0:18:98:2C:7B:11] - IP"),
                           QStringLiteral("[Tornvale BAN] Banned: iphone [F0:18:98:2C:7B:11] - MAC")}));
    const QList<BannedGroup> banned = runTask(service->getBannedClients());
    ASSERT_EQ(banned.size(), 1);
    EXPECT_EQ(banned[0].address, text(phoneIp));
    EXPECT_TRUE(banned[0].rawBlocked && banned[0].dhcpBlocked && banned[0].wirelessBlocked);

    // Comments written before they named their device: a rule of the same ban that names neither the target's
    // address nor its MAC stays (the demo network's 192.168.88.66 and 192.168.88.30).
    table(rawPath).clear();
    addRaw({{"src-address", "192.168.88.30"}, {"comment", "[Tornvale BAN] Manual ban - IP"}});
    addRaw({{"src-mac-address", "8C:F5:A3:5E:77:30"}, {"comment", "[Tornvale BAN] Manual ban - MAC"}});
    addRaw({{"src-address", "192.168.88.66"}, {"comment", "[Tornvale BAN] Manual ban - IP"}});
    EXPECT_EQ(runTask(service->getBannedClientsFast()).size(), 1); // one ban, as far as these comments tell
    EXPECT_TRUE(runTask(service->unbanClient(QStringLiteral("192.168.88.66"))));
    EXPECT_EQ(column(rawPath, QStringLiteral(".id")), (QStringList{QStringLiteral("*1"), QStringLiteral("*2")}));
}

TEST_F(BanTest, AnUnbanThatCannotReadTheRouterNeverReportsSuccess)
{
    connect();
    const std::optional<QString> name = text(QStringLiteral("Alis-iPhone"));
    ASSERT_TRUE(runTask(service->banClientWithFingerprint(text(phoneIp), name, text(phoneMac), std::nullopt)));
    // The router refuses the first rule's removal, then every filtered raw print: the check cannot see.
    router.sim.addFault(SimFault::trap(QStringLiteral("no such item"), QStringLiteral("/ip/firewall/raw/remove")));
    router.sim.addFault(
        SimFault::trap(QStringLiteral("timeout"), QStringLiteral("/ip/firewall/raw/print ?"), SimFault::always));
    const QString failure =
        failureOf(startTask(service->unbanClientWithFingerprint(text(phoneIp), name, text(phoneMac), std::nullopt)));
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Exception: Unban failed: "))) << failure.toStdString();
    // The rule is still there, and so is what the PC remembers of the device.
    EXPECT_EQ(column(rawPath, QStringLiteral(".id")), QStringList{QStringLiteral("*1")});
    EXPECT_EQ(runTask(fingerprints->getBannedFingerprints()).size(), 1);
}

TEST_F(BanTest, FreeingOneOfTwoDevicesOfOneFingerprintKeepsTheOther)
{
    // Two iPhones of one name: the same fingerprint.
    update(leasePath, 1, {{"host-name", "iPhone"}});
    const QString otherIp = QStringLiteral("192.168.88.22");
    const QString otherMac = QStringLiteral("F0:18:98:00:00:22");
    table(leasePath).insert(simRow({{"address", "192.168.88.22"},
                                    {"mac-address", "F0:18:98:00:00:22"},
                                    {"host-name", "iPhone"},
                                    {"status", "bound"},
                                    {"dynamic", "true"}}));
    table(arpPath).insert(simRow({{"address", "192.168.88.22"}, {"mac-address", "F0:18:98:00:00:22"}}));
    pcAddress = laptopIp;
    connect();
    const std::optional<QString> iphone = text(QStringLiteral("iPhone"));
    ASSERT_TRUE(runTask(service->banClientWithFingerprint(text(phoneIp), iphone, text(phoneMac), std::nullopt)));
    ASSERT_TRUE(runTask(service->banClientWithFingerprint(text(otherIp), iphone, text(otherMac), std::nullopt)));
    ASSERT_EQ(runTask(fingerprints->getBannedFingerprints()).size(), 1);

    // Freeing the first keeps the fingerprint for the second, with the first exempt from it.
    EXPECT_TRUE(runTask(service->unbanClientWithFingerprint(text(phoneIp), iphone, text(phoneMac), std::nullopt)));
    QList<DeviceFingerprint> stored = runTask(fingerprints->getBannedFingerprints());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].exemptMacs, QStringList{phoneMac});
    const QString otherBan = QStringLiteral("[Tornvale BAN] Banned: iphone|iphone|F0:18:98 [F0:18:98:00:00:22]");
    EXPECT_EQ(column(rawPath, QStringLiteral("comment")),
              (QStringList{otherBan + QStringLiteral(" - IP"), otherBan + QStringLiteral(" - MAC")}));

    // The re-ban leaves the freed phone alone; the other, still listed, is banned again for the fingerprint.
    router.sim.clearReceived();
    const QList<OrderedMap> rebanned = runTask(service->checkAndBanBannedDevices());
    ASSERT_EQ(rebanned.size(), 1);
    EXPECT_EQ(rebanned[0].value(QStringLiteral("ip_address")), QVariant(otherIp));
    for (const QString &command : writes()) {
        EXPECT_FALSE(command.contains(phoneIp) || command.contains(phoneMac)) << command.toStdString();
    }

    // Banning the freed phone again by hand takes its exemption away; once both are free, the fingerprint goes.
    ASSERT_TRUE(runTask(service->banClientWithFingerprint(text(phoneIp), iphone, text(phoneMac), std::nullopt)));
    EXPECT_TRUE(runTask(fingerprints->getBannedFingerprints())[0].exemptMacs.isEmpty());
    EXPECT_TRUE(runTask(service->unbanClientWithFingerprint(text(otherIp), iphone, text(otherMac), std::nullopt)));
    EXPECT_TRUE(runTask(service->unbanClientWithFingerprint(text(phoneIp), iphone, text(phoneMac), std::nullopt)));
    EXPECT_TRUE(runTask(fingerprints->getBannedFingerprints()).isEmpty());
}

TEST_F(BanTest, ABanThatFailedLeavesNoFingerprintBehind)
{
    connect();
    runTask(fingerprints->saveBannedFingerprint(DeviceFingerprint::fromClientInfo(
        std::nullopt, std::nullopt, text(QStringLiteral("Old-Phone")), std::nullopt)));
    router.sim.addFault(
        SimFault::trap(QStringLiteral("not enough permissions (9)"), QStringLiteral("/ip/firewall/raw/add")));
    const QString failure = failureOf(startTask(service->banClientWithFingerprint(
        text(phoneIp), text(QStringLiteral("Alis-iPhone")), text(phoneMac), std::nullopt)));
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Exception: Ban failed: "))) << failure.toStdString();
    const QList<DeviceFingerprint> stored = runTask(fingerprints->getBannedFingerprints());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].hostname, text(QStringLiteral("Old-Phone")));
    // So nothing bans the phone later by itself.
    pcAddress = laptopIp;
    EXPECT_TRUE(runTask(service->checkAndBanBannedDevices()).isEmpty());
}

TEST_F(BanTest, ABanClosesTheIpv6PathWhereTheRouterRoutesIpv6)
{
    router.sim.router().options().ipv6 = true;
    connect();
    ASSERT_TRUE(runTask(service->banClient(phoneIp)));
    const QString ipv6Add = QStringLiteral("/ipv6/firewall/raw/add =chain=prerouting =action=drop =comment=") +
                            phoneBan + QStringLiteral(" - MAC =src-mac-address=F0:18:98:2C:7B:11");
    EXPECT_TRUE(writes().contains(ipv6Add));
    const QString ipv6Raw = QStringLiteral("/ipv6/firewall/raw");
    for (const QList<BannedGroup> &list :
         {runTask(service->getBannedClients()), runTask(service->getBannedClientsFast())}) {
        ASSERT_EQ(list.size(), 1);
        EXPECT_TRUE(list[0].ipv6Blocked);
        EXPECT_EQ(list[0].toMap().value(QStringLiteral("ipv6_blocked")), QVariant(true));
    }

    // The unban knows the rule: one it cannot remove keeps the device banned.
    router.sim.addFault(SimFault::trap(QStringLiteral("no such item"), ipv6Raw + QStringLiteral("/remove")));
    EXPECT_FALSE(runTask(service->unbanClient(phoneIp)));
    EXPECT_EQ(rowCount(ipv6Raw), 1);
    log.clear();
    EXPECT_TRUE(runTask(service->unbanClient(phoneIp)));
    EXPECT_TRUE(log.contains(QStringLiteral("[UNBAN] ipv6 rules removed: 1")));
    EXPECT_EQ(rowCount(ipv6Raw), 0);

    // IPv6 switched off: no /ipv6 write (the answer is read again at the next log-in).
    table(QStringLiteral("/ipv6/settings")).setProperty(0, QStringLiteral("disable-ipv6"), QStringLiteral("true"));
    service->disconnect();
    ASSERT_TRUE(runTask(service->connect(router.connection())));
    router.sim.clearReceived();
    ASSERT_TRUE(runTask(service->banClient(phoneIp)));
    for (const QString &command : writes()) {
        EXPECT_FALSE(command.startsWith(QLatin1String("/ipv6"))) << command.toStdString();
    }
}

TEST_F(BanTest, AnUnbanWhoseRuleRemovalFailsReportsStillBanned)
{
    connect();
    ASSERT_TRUE(runTask(service->banClient(phoneIp)));
    router.sim.addFault(SimFault::trap(QStringLiteral("no such item"), QStringLiteral("/ip/firewall/raw/remove")));
    log.clear();
    EXPECT_FALSE(runTask(service->unbanClient(phoneIp)));
    const QStringList failed = log.linesStartingWith(QStringLiteral("[UNBAN] failed to remove raw rule *1: "));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains(QLatin1String("the router refused the command"))) << failed[0].toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[UNBAN] raw rules removed: 1")));
    EXPECT_TRUE(log.contains(QStringLiteral("[UNBAN] still banned after cleanup: true")));
    EXPECT_EQ(column(rawPath, QStringLiteral(".id")), QStringList{QStringLiteral("*1")});

    // The unban with fingerprint keeps the fingerprints of a device that is still banned.
    ASSERT_TRUE(runTask(service->banClientWithFingerprint(text(phoneIp), text(QStringLiteral("Alis-iPhone")),
                                                          text(phoneMac), std::nullopt)));
    router.sim.addFault(SimFault::trap(QStringLiteral("no such item"), QStringLiteral("/ip/firewall/raw/remove")));
    EXPECT_FALSE(runTask(service->unbanClientWithFingerprint(text(phoneIp), text(QStringLiteral("Alis-iPhone")),
                                                             text(phoneMac), std::nullopt)));
    EXPECT_EQ(runTask(fingerprints->getBannedFingerprints()).size(), 1);
    EXPECT_TRUE(runTask(service->unbanClientWithFingerprint(text(phoneIp), text(QStringLiteral("Alis-iPhone")),
                                                            text(phoneMac), std::nullopt)));
    EXPECT_TRUE(runTask(fingerprints->getBannedFingerprints()).isEmpty());
}

TEST_F(BanTest, ABannedDeviceThatComesBackIsBannedAgain)
{
    connect();
    ASSERT_TRUE(runTask(service->banClientWithFingerprint(text(phoneIp), text(QStringLiteral("Alis-iPhone")),
                                                          text(phoneMac), std::nullopt)));
    EXPECT_EQ(value(rawPath, "*1", "comment"),
              QStringLiteral("[Tornvale BAN] Banned: alis-iphone|iphone|F0:18:98 [F0:18:98:2C:7B:11] - IP"));

    // The phone comes back with a new MAC (private address) and a new address; the laptop is the PC.
    table(leasePath).insert(simRow({{"address", "192.168.88.44"},
                                    {"mac-address", "5A:11:22:33:44:55"},
                                    {"host-name", "alis-iphone"},
                                    {"status", "bound"},
                                    {"dynamic", "true"}}));
    table(arpPath).insert(simRow({{"address", "192.168.88.44"}, {"mac-address", "5A:11:22:33:44:55"}}));
    pcAddress = laptopIp;
    router.sim.clearReceived();
    const QList<OrderedMap> banned = runTask(service->checkAndBanBannedDevices());
    // The phone is still listed (its lease stays bound until it renews), so it is banned again too: its rules
    // now say why.
    ASSERT_EQ(banned.size(), 2);
    EXPECT_EQ(banned[0].value(QStringLiteral("ip_address")), QVariant(phoneIp));
    EXPECT_EQ(value(rawPath, "*1", "comment"),
              QStringLiteral("[Tornvale BAN] Auto-banned: alis-iphone|iphone|F0:18:98 [F0:18:98:2C:7B:11] - IP"));
    EXPECT_EQ(banned[1].toJson(), QByteArray(R"({"ip_address":"192.168.88.44","mac_address":"5A:11:22:33:44:55",)"
                                             R"("hostname":"alis-iphone","device_type":"iPhone",)"
                                             R"("fingerprint_id":"alis-iphone|iphone|5A:11:22",)"
                                             R"("banned_fingerprint_id":"alis-iphone|iphone|F0:18:98"})"));
    EXPECT_TRUE(sent().contains(
        QStringLiteral("/ip/firewall/raw/add =chain=prerouting =action=drop "
                       "=comment=[Tornvale BAN] Auto-banned: alis-iphone|iphone|F0:18:98 [5A:11:22:33:44:55] - IP "
                       "=src-address=192.168.88.44")));

    // A second run finds it banned for that fingerprint already.
    router.sim.clearReceived();
    EXPECT_TRUE(runTask(service->checkAndBanBannedDevices()).isEmpty());
    EXPECT_EQ(writes(), QStringList());

    // The PC is never banned, even when its name matches: neither at its address nor under the MAC of its
    // interface that faces the router, where the router lists it at another address.
    runTask(fingerprints->saveBannedFingerprint(
        DeviceFingerprint::fromClientInfo(std::nullopt, std::nullopt, text(QStringLiteral("Laptop")), std::nullopt)));
    pcInterfaces->macByAddress.insert(laptopIp, QStringLiteral("0a:00:27:00:00:07"));
    table(leasePath).insert(simRow({{"address", "192.168.88.47"},
                                    {"mac-address", "0A:00:27:00:00:07"},
                                    {"host-name", "Laptop"},
                                    {"status", "bound"},
                                    {"dynamic", "true"}}));
    router.sim.clearReceived();
    const QList<OrderedMap> again = runTask(service->checkAndBanBannedDevices());
    for (const OrderedMap &device : again) {
        EXPECT_NE(device.value(QStringLiteral("ip_address")), QVariant(laptopIp));
    }
    for (const QString &command : writes()) {
        EXPECT_FALSE(command.contains(laptopIp) || command.contains(QLatin1String("192.168.88.47")))
            << command.toStdString();
    }
    // When the PC's address cannot be told, the run is skipped: it could cut this PC off its own router.
    pcAddress.reset();
    router.sim.clearReceived();
    log.clear();
    EXPECT_TRUE(runTask(service->checkAndBanBannedDevices()).isEmpty());
    EXPECT_EQ(writes(), QStringList());
    EXPECT_TRUE(log.contains(
        QStringLiteral("[BAN] automatic re-ban skipped: this PC's own address on the router's network is not known")));
}

TEST_F(BanTest, ManagerForwardsTheListsBehindItsGuard)
{
    AppLifecycle lifecycle;
    SettingsService settings(std::make_shared<MemoryPreferencesStore>(), std::make_shared<MemoryCredentialStore>(),
                             clock);
    MikroTikServiceManager manager(settings, clock, lifecycle, SimulatedRouter::channelFactory(clock));
    EXPECT_EQ(failureOf(startTask(manager.getPhase2ManagedBanRawRules())),
              QStringLiteral("Exception: Connection is not established"));
    EXPECT_EQ(failureOf(startTask(manager.getBannedClients())), QStringLiteral("Exception: اتصال برقرار نشده"));
    EXPECT_TRUE(runTask(manager.getBannedClientsFast()).isEmpty());

    addRaw({{"src-address", "192.168.88.50"}, {"comment", "[Tornvale BAN] Manual ban - IP"}});
    ASSERT_TRUE(runTask(manager.connect(router.connection())));
    EXPECT_EQ(runTask(manager.getPhase2ManagedBanRawRules()).size(), 1);
    EXPECT_EQ(runTask(manager.getBannedClients()).size(), 1);
    EXPECT_EQ(runTask(manager.getBannedClientsFast()).size(), 1);
    manager.disconnect();
}
