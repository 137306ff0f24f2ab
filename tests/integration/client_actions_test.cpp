// What the user changes from the device lists, against the simulated router: the lists change at once and the
// router work follows; a refusal or a failure puts them back and says why.
#include "clients_provider_fixture.h"

namespace {
using Peer = ClientsProviderTestPeer;

// The addresses must match rows that load into the home list after loadOffice(), since client()
// throws when no row holds the address.
const QString phoneAddress = QStringLiteral("192.168.88.20");
const QString phoneMac = QStringLiteral("F0:18:98:2C:7B:11");
const QString desktopAddress = QStringLiteral("192.168.88.21");
const QString tvAddress = QStringLiteral("192.168.88.22");
const QString tabletAddress = QStringLiteral("192.168.88.24");
const QString serverPath = QStringLiteral("/ip/dhcp-server");

// Linear search for the first group whose address equals the given one exactly, with no trimming
// or case folding. Returns nullptr when none matches.
const BannedGroup *bannedWithAddress(const QList<BannedGroup> &list, const QString &address)
{
    for (const BannedGroup &group : list) {
        if (group.address == address) {
            return &group;
        }
    }
    return nullptr;
}

struct ClientActionsTest : ClientsProviderTest {
    // The office loaded as the home screen shows it, with the background tasks of the load finished, and the
    // router's record of commands emptied.
    void loadOffice()
    {
        // Seeds the office tables, then adds a dynamic, bound lease for the tablet so that an
        // unapproved device is available to approve or reject.
        seedOffice();
        // A device with a dynamic lease, not yet admitted.
        table(leasePath).insert(simRow({{"address", tabletAddress.toUtf8().constData()},
                                        {"mac-address", "AA:BB:CC:00:00:24"},
                                        {"host-name", "Tablet"},
                                        {"status", "bound"},
                                        {"dynamic", "true"}}));
        connect();
        runTask(provider.initialize());
        ASSERT_TRUE(until([&] { return provider.secondaryDataLoaded(); }));
        // Moving the clock by one background poll interval lets the load's background step run.
        // That step makes the PC's lease static, and the next line waits until it has done so and
        // finished.
        clock.advance(ClientsProvider::backgroundPollInterval);
        ASSERT_TRUE(until([&] { return provider.lastAutoStaticIp() == pcAddress && !provider.autoStaticInFlight(); }));
        // Waits for the banned list's enrichment to finish so that no load work is still in flight
        // when the test starts.
        ASSERT_TRUE(until([&] { return !provider.bannedEnrichInFlight(); }));
        // Clears the router's record and the notification count so that each test counts only its
        // own commands and notifications.
        router.sim.clearReceived();
        notifications = 0;
    }

    const ClientInfo &client(const QString &address)
    {
        // Throws instead of returning null, so a missing row fails the calling test with an
        // exception and is never dereferenced.
        const ClientInfo *found = withAddress(provider.clients(), address);
        if (!found) {
            throw std::runtime_error("no such client in the list");
        }
        return *found;
    }

    // Counts every sentence the router received since the last clear, whatever the command.
    qsizetype sentCountTotal() const { return router.sim.received().size(); }
};

TEST_F(ClientActionsTest, ABanShowsAtOnceAndTheRouterConfirmsIt)
{
    loadOffice();
    const qsizetype bannedBefore = provider.bannedClients().size();

    // banClientFast returns true once the lists are updated, before the router work is done. The
    // checks that follow therefore see only the immediate change.
    ASSERT_TRUE(runTask(provider.banClientFast(QStringLiteral("iPhone"), phoneAddress, phoneMac, QStringLiteral("Office"))));
    // At once: the row has left the list and an entry of the form the screens expect stands in the banned list.
    EXPECT_EQ(withAddress(provider.clients(), phoneAddress), nullptr);
    EXPECT_FALSE(addressesOf(provider.displayClients()).contains(phoneAddress));
    const BannedGroup *shown = bannedWithAddress(provider.bannedClients(), phoneAddress);
    ASSERT_NE(shown, nullptr);
    // The screens read the map by these keys, and the order shown is the order toMap() produces.
    EXPECT_EQ(shown->toMap().keys().join(QLatin1Char(',')),
              QStringLiteral("address,mac_address,host_name,hostname,dhcp_blocked,wireless_blocked,chains,rule_ids"));
    EXPECT_EQ(shown->toMap().value(QStringLiteral("hostname")), QStringLiteral("iPhone"));
    EXPECT_EQ(provider.bannedTotalCount(), bannedBefore + 1);
    EXPECT_FALSE(provider.errorMessage().has_value());
    EXPECT_GE(notifications, 1);

    // The router work: the device's drop rules, then the router's own entry replaces the one shown.
    ASSERT_TRUE(until([&] {
        const BannedGroup *entry = bannedWithAddress(provider.bannedClients(), phoneAddress);
        return entry && !entry->optimistic && !provider.userOperationInProgress();
    }));
    // The drop rules are stored with both the source address and the source MAC.
    EXPECT_TRUE(column(rawPath, QStringLiteral("src-address")).contains(phoneAddress));
    EXPECT_TRUE(column(rawPath, QStringLiteral("src-mac-address")).contains(phoneMac));
    EXPECT_FALSE(provider.errorMessage().has_value());

    // Banning it again (by MAC, another address) shows no second entry.
    const qsizetype banned = provider.bannedClients().size();
    // The second ban uses a different address and the lower-case MAC. It is matched to the
    // existing entry by MAC without regard to case, so no second entry appears.
    ASSERT_TRUE(runTask(provider.banClientFast(std::nullopt, QStringLiteral("192.168.88.99"), phoneMac.toLower(),
                                               std::nullopt)));
    EXPECT_EQ(provider.bannedClients().size(), banned);
    // Waits for the second ban's router work so it does not run on into the fixture's teardown.
    ASSERT_TRUE(until([&] { return !provider.userOperationInProgress(); }));
}

TEST_F(ClientActionsTest, BansThatAreRefusedBeforeAnythingIsSent)
{
    loadOffice();
    const QString pcMac = QStringLiteral("54:E1:AD:33:9F:07");
    const QString refusedForPc = QStringLiteral("امکان مسدود کردن دستگاه فعلی وجود ندارد.");
    struct Case {
        const char *what;
        QString ip;
        std::optional<QString> mac;
        std::optional<QString> message;
    };
    // An empty address is refused with no message at all. The PC is refused with a message whether
    // it is named by address or by its lower-case MAC under another address.
    const QList<Case> cases{
        {"an empty address", QString(), phoneMac, std::nullopt},
        {"the PC by its address", pcAddress, std::nullopt, refusedForPc},
        {"the PC by its MAC, under another address", QStringLiteral("192.168.88.77"), pcMac.toLower(), refusedForPc},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        // Clears and reloads the provider so that each case starts from the full list with no
        // error set.
        provider.clear();
        runTask(provider.initialize());
        router.sim.clearReceived();
        EXPECT_FALSE(runTask(provider.banClientFast(std::nullopt, each.ip, each.mac, std::nullopt)));
        EXPECT_EQ(provider.errorMessage(), each.message);
        // The PC's row stays in the list in every case, and no raw rule is added.
        EXPECT_NE(withAddress(provider.clients(), pcAddress), nullptr);
        EXPECT_EQ(bannedWithAddress(provider.bannedClients(), each.ip), nullptr);
        EXPECT_EQ(sentCount(QStringLiteral("/ip/firewall/raw/add")), 0);
    }

    manager.disconnect();
    EXPECT_FALSE(runTask(provider.banClientFast(std::nullopt, phoneAddress, phoneMac, std::nullopt)));
    // When disconnected, the ban reports the English not-established message, which differs from
    // the unban's wording at the end of a later test.
    EXPECT_EQ(provider.errorMessage(), QStringLiteral("Connection is not established."));
}

TEST_F(ClientActionsTest, ARouterFailureRollsTheBanBack)
{
    loadOffice();
    const QList<ClientInfo> before = provider.clients();
    const qsizetype phoneIndex = before.indexOf(client(phoneAddress));
    const QList<BannedGroup> bannedBefore = provider.bannedClients();

    // Both fingerprint attempts fail: the older ban form is not tried and everything goes back.
    router.sim.addFault(SimFault::trap(QStringLiteral("failure: out of memory"), QStringLiteral("/ip/firewall/raw/add"), 2));
    // The ban still returns true because the immediate step succeeded. The router failure arrives
    // later, through errorMessage().
    ASSERT_TRUE(runTask(provider.banClientFast(QStringLiteral("iPhone"), phoneAddress, phoneMac, std::nullopt)));
    EXPECT_EQ(withAddress(provider.clients(), phoneAddress), nullptr);
    ASSERT_TRUE(until([&] { return provider.errorMessage().has_value(); }));

    EXPECT_TRUE(provider.errorMessage()->startsWith(QStringLiteral("Error banning client: ")));
    EXPECT_TRUE(provider.errorMessage()->contains(QStringLiteral("Ban failed"))) << provider.errorMessage()->toStdString();
    // The rolled-back row returns to its old index, not to the end of the list.
    EXPECT_EQ(provider.clients().indexOf(client(phoneAddress)), phoneIndex);
    EXPECT_EQ(provider.clients(), before);
    EXPECT_EQ(provider.bannedClients(), bannedBefore);
    EXPECT_EQ(sentCount(QStringLiteral("/ip/firewall/raw/add")), 2);
    // One log line for each failed attempt and one for the overall failure.
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[BAN] attempt 1 failed: ")).size(), 1);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[BAN] attempt 2 failed: ")).size(), 1);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[BAN] router ban failed: ")).size(), 1);
    EXPECT_FALSE(provider.userOperationInProgress());

    // A device the list does not hold: its entry is shown, then taken away again; no row appears.
    router.sim.addFault(SimFault::trap(QStringLiteral("failure: out of memory"), QStringLiteral("/ip/firewall/raw/add"), 2));
    const QString stranger = QStringLiteral("192.168.88.99");
    // A ban for an address no row holds shows a banned entry at once. On failure that entry is
    // removed, and no client row is made for it.
    ASSERT_TRUE(runTask(provider.banClientFast(std::nullopt, stranger, std::nullopt, std::nullopt)));
    EXPECT_NE(bannedWithAddress(provider.bannedClients(), stranger), nullptr);
    ASSERT_TRUE(until([&] { return bannedWithAddress(provider.bannedClients(), stranger) == nullptr; }));
    EXPECT_EQ(provider.clients(), before);
    EXPECT_EQ(provider.bannedTotalCount(), bannedBefore.size());
}

TEST_F(ClientActionsTest, AnUnbanRestoresTheRowAtOnceAndTheRouterLiftsTheBan)
{
    loadOffice();
    ASSERT_NE(bannedWithAddress(provider.bannedClients(), tvAddress), nullptr);

    // By address alone: a "dhcp" row, named from the banned entry, marked while the router works.
    const Completion<bool> unbanning = startTask(provider.unbanClient(QStringLiteral(" 192.168.88.22 "), std::nullopt,
                                                                      std::nullopt, std::nullopt));
    EXPECT_EQ(bannedWithAddress(provider.bannedClients(), tvAddress), nullptr);
    const ClientInfo restored = client(tvAddress);
    EXPECT_EQ(restored.source, QStringLiteral("unban_restore"));
    EXPECT_EQ(restored.type, QStringLiteral("dhcp"));
    EXPECT_EQ(restored.hostName, QStringLiteral("Banned-TV"));
    EXPECT_EQ(restored.isStaticLease, true);
    EXPECT_EQ(restored.rawData, (QVariantMap{{QStringLiteral("is_banned"), false},
                                             {QStringLiteral("block-access"), QStringLiteral("no")},
                                             {QStringLiteral("dynamic"), QStringLiteral("false")}}));
    // The restored row stays marked as under operation until the router work ends, after which the
    // target key is cleared.
    EXPECT_TRUE(provider.isDeviceUnderOperation(restored));

    EXPECT_TRUE(resultOf(unbanning));
    EXPECT_FALSE(provider.errorMessage().has_value());
    EXPECT_FALSE(provider.operationTargetKey().has_value());
    EXPECT_FALSE(column(rawPath, QStringLiteral("src-address")).contains(tvAddress));
    EXPECT_NE(withAddress(provider.clients(), tvAddress), nullptr);
    EXPECT_EQ(bannedWithAddress(provider.bannedClients(), tvAddress), nullptr);

    // By MAC alone: a "wireless" row without an address.
    const QString blockedMac = QStringLiteral("aa:bb:cc:00:00:31");
    // Given only a lower-case MAC, the restored row stores the MAC in upper case, has no address
    // and is typed "wireless".
    const Completion<bool> byMac = startTask(provider.unbanClient(QString(), std::nullopt, blockedMac, std::nullopt));
    const auto restoredByMac = std::find_if(provider.clients().cbegin(), provider.clients().cend(),
                                            [](const ClientInfo &each) {
                                                return each.source == QLatin1String("unban_restore") &&
                                                       each.macAddress == QStringLiteral("AA:BB:CC:00:00:31");
                                            });
    ASSERT_NE(restoredByMac, provider.clients().cend());
    EXPECT_EQ(restoredByMac->type, QStringLiteral("wireless"));
    EXPECT_FALSE(restoredByMac->ipAddress.has_value());
    EXPECT_TRUE(resultOf(byMac));
    // After the unban no lease in the simulated table still has block-access set to "true" or
    // "yes".
    EXPECT_EQ(column(leasePath, QStringLiteral("block-access")).count(QStringLiteral("true")) +
                  column(leasePath, QStringLiteral("block-access")).count(QStringLiteral("yes")),
              0);
}

TEST_F(ClientActionsTest, UnbansThatFailOrTimeOutPutTheEntryBackAtTheEnd)
{
    loadOffice();
    // At least two entries, with the TV not last, so that a move of its entry to the end can be
    // observed.
    ASSERT_GE(provider.bannedClients().size(), 2);
    ASSERT_NE(provider.bannedClients().last().address, tvAddress);

    // The router does not finish within 45 seconds: the entry goes to the end and the restored row leaves.
    router.sim.addFault(SimFault::neverAnswer(QStringLiteral("/ip/firewall/raw/remove")));
    const Completion<bool> slow =
        startTask(provider.unbanClient(tvAddress, std::nullopt, std::nullopt, std::nullopt));
    ASSERT_TRUE(until([&] { return sentCount(QStringLiteral("/ip/firewall/raw/remove")) == 1; }));
    EXPECT_NE(withAddress(provider.clients(), tvAddress), nullptr);
    // The unban gives up after 45 s. The TV's entry is appended to the end of the banned list, the
    // restored row is removed and the operation flags clear.
    clock.advance(Milliseconds(45'000));
    EXPECT_FALSE(resultOf(slow));
    EXPECT_EQ(provider.errorMessage(),
              QStringLiteral("رفع مسدودیت کامل نشد. DHCP یا Wireless هنوز مسدود است — دوباره تلاش کنید."));
    EXPECT_EQ(provider.bannedClients().last().address, tvAddress);
    EXPECT_EQ(withAddress(provider.clients(), tvAddress), nullptr);
    EXPECT_FALSE(provider.operationTargetKey().has_value());
    EXPECT_FALSE(provider.userOperationInProgress());

    // Refused before anything is sent.
    router.sim.clearReceived();
    // Whitespace-only address and MAC count as missing, so the unban is refused before anything is
    // sent.
    EXPECT_FALSE(runTask(provider.unbanClient(QStringLiteral("  "), std::nullopt, QStringLiteral(" "), std::nullopt)));
    EXPECT_EQ(provider.errorMessage(), QStringLiteral("IP یا MAC دستگاه برای رفع مسدودیت لازم است."));
    manager.disconnect();
    EXPECT_FALSE(runTask(provider.unbanClient(tvAddress, std::nullopt, std::nullopt, std::nullopt)));
    EXPECT_EQ(provider.errorMessage(), QStringLiteral("اتصال برقرار نشده است."));
    // The refused unbans leave the banned list's order as the time-out left it, and neither
    // refusal sent a sentence.
    EXPECT_EQ(provider.bannedClients().last().address, tvAddress);
    EXPECT_EQ(sentCountTotal(), 0);
}

TEST_F(ClientActionsTest, AnUnbanTheRouterRefusesOrFailsIsRolledBack)
{
    loadOffice();
    struct Case {
        const char *what;
        QString refusedCommand;
        QString expectedStart;
    };
    // The cases run one after another on the same load. The first case's rollback leaves the TV
    // banned, which is what the second case needs.
    const QList<Case> cases{
        // The rule stays, so the check after the clean-up finds the device still banned.
        {"the drop rule cannot be removed", QStringLiteral("/ip/firewall/raw/remove"),
         QStringLiteral("رفع مسدودیت کامل نشد. DHCP یا Wireless هنوز مسدود است — دوباره تلاش کنید.")},
        {"the rules cannot be read", QStringLiteral("/ip/firewall/raw/print"),
         QStringLiteral("خطا در رفع مسدودیت کلاینت: ")},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        // The trap covers up to five matching commands, enough for every retry or check the unban
        // makes on that path.
        router.sim.addFault(SimFault::trap(QStringLiteral("failure: busy"), each.refusedCommand, 5));
        EXPECT_FALSE(runTask(provider.unbanClient(tvAddress, std::nullopt, std::nullopt, std::nullopt)));
        ASSERT_TRUE(provider.errorMessage().has_value());
        EXPECT_TRUE(provider.errorMessage()->startsWith(each.expectedStart)) << provider.errorMessage()->toStdString();
        EXPECT_NE(bannedWithAddress(provider.bannedClients(), tvAddress), nullptr);
        EXPECT_EQ(withAddress(provider.clients(), tvAddress), nullptr);
        EXPECT_FALSE(provider.operationTargetKey().has_value());
        // The drop rule is still present in the simulated table after either failure.
        EXPECT_TRUE(column(rawPath, QStringLiteral("src-address")).contains(tvAddress));
    }
}

// Roll-backs and reads that overlap: whatever lands first, each device shows once, in the list the router says,
// and the banned list ends in its full form.
TEST_F(ClientActionsTest, RollBacksAndReadsInFlightNeverDuplicateOrLoseRows)
{
    using namespace std::chrono_literals;
    // Count matching rows and entries rather than only finding one, so that a duplicate left by
    // overlapping work fails the check.
    const auto rowsOf = [this](const QString &address) {
        return std::count_if(provider.clients().cbegin(), provider.clients().cend(),
                             [&](const ClientInfo &each) { return each.ipAddress == address; });
    };
    const auto entriesOf = [this](const QString &address) {
        return std::count_if(provider.bannedClients().cbegin(), provider.bannedClients().cend(),
                             [&](const BannedGroup &each) { return each.address == address; });
    };
    const QString rawAdd = QStringLiteral("/ip/firewall/raw/add");
    const QString refused = QStringLiteral("failure: out of memory");
    struct Case {
        const char *what;
        std::function<void()> run;
        std::function<void()> check;
    };
    const QList<Case> cases{
        {"a refresh brings the row back before the ban fails",
         [&] {
             // The first two raw/add commands are delayed by 1000 ms and then trapped. A refresh
             // is started while the first attempt is held, so the refresh's rows land before the
             // ban fails.
             router.sim.addFault(SimFault::delay(1'000, rawAdd, 2));
             router.sim.addFault(SimFault::trap(refused, rawAdd, 2));
             ASSERT_TRUE(runTask(provider.banClientFast(QStringLiteral("iPhone"), phoneAddress, phoneMac, std::nullopt)));
             ASSERT_TRUE(until([&] { return sentCount(rawAdd) == 1; }));
             const Completion<> refreshing = startTask(provider.refresh());
             clock.advance(1'000ms);
             ASSERT_TRUE(until([&] { return refreshing.isDone() && sentCount(rawAdd) == 2; }));
             clock.advance(1'000ms);
             ASSERT_TRUE(until([&] { return provider.errorMessage().has_value(); }));
         },
         [&] {
             EXPECT_EQ(rowsOf(phoneAddress), 1);
             EXPECT_EQ(entriesOf(phoneAddress), 0);
         }},
        {"a failed ban leaves the entry the router had",
         [&] {
             // Presets a banned state holding the router's own entry for the phone. The failed ban
             // must leave that entry, with a total of 1, and not remove it as if it were the
             // optimistic one.
             BannedGroup routers;
             routers.address = phoneAddress;
             routers.dhcpBlocked = true;
             routers.leaseKnown = true;
             Peer::setBannedState(provider, {.list = {routers}, .total = 1, .loaded = true});
             router.sim.addFault(SimFault::trap(refused, rawAdd, 2));
             ASSERT_TRUE(runTask(provider.banClientFast(QStringLiteral("iPhone"), phoneAddress, phoneMac, std::nullopt)));
             ASSERT_TRUE(until([&] { return provider.errorMessage().has_value(); }));
         },
         [&] {
             EXPECT_EQ(entriesOf(phoneAddress), 1);
             EXPECT_EQ(provider.bannedTotalCount(), 1);
         }},
        {"the banned tab is read again while an unban fails",
         [&] {
             // The raw/remove command is delayed and then trapped while a forced re-read of the
             // banned list runs. The rollback and the read may land in either order.
             router.sim.addFault(SimFault::delay(1'000, QStringLiteral("/ip/firewall/raw/remove")));
             router.sim.addFault(SimFault::trap(refused, QStringLiteral("/ip/firewall/raw/remove")));
             const Completion<bool> unbanning =
                 startTask(provider.unbanClient(tvAddress, std::nullopt, std::nullopt, std::nullopt));
             ASSERT_TRUE(until([&] { return sentCount(QStringLiteral("/ip/firewall/raw/remove")) == 1; }));
             const Completion<> reading = startTask(provider.ensureBannedListLoaded(true));
             clock.advance(1'000ms);
             ASSERT_TRUE(until([&] { return unbanning.isDone() && reading.isDone(); }));
             EXPECT_FALSE(resultOf(unbanning));
         },
         [&] {
             EXPECT_EQ(entriesOf(tvAddress), 1);
             EXPECT_EQ(rowsOf(tvAddress), 0);
             // The total must match the list's size, so neither the rollback nor the read leaves a
             // stale count.
             EXPECT_EQ(provider.bannedTotalCount(), provider.bannedClients().size());
         }},
        {"a refresh starts while the full banned list is read",
         [&] {
             // (Only the full read's print: the fast read's carries a query.)
             router.sim.addFault(SimFault::delay(1'000, QStringLiteral("/ip/firewall/raw/print =.proplist=.id,chain")));
             const Completion<> reading = startTask(provider.ensureBannedListLoaded(true));
             ASSERT_TRUE(until([&] { return provider.bannedEnrichInFlight(); }));
             const Completion<> refreshing = startTask(provider.refresh());
             clock.advance(1'000ms);
             ASSERT_TRUE(until([&] { return reading.isDone() && refreshing.isDone(); }));
             ASSERT_TRUE(until([&] { return !provider.bannedEnrichInFlight(); }));
         },
         [&] {
             // The refresh must not drop the enrichment of the full read: the TV's entry keeps its
             // lease information and host name.
             const BannedGroup *tv = bannedWithAddress(provider.bannedClients(), tvAddress);
             ASSERT_NE(tv, nullptr);
             EXPECT_TRUE(tv->leaseKnown);
             EXPECT_EQ(tv->hostName, QStringLiteral("Banned-TV"));
         }},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        // Empties the tables before each case so that loadOffice() seeds them afresh and no case
        // sees another's leases or rules.
        for (const QString &path : {leasePath, arpPath, rawPath, neighborPath, registrationPath}) {
            table(path).clear();
        }
        loadOffice();
        each.run();
        each.check();
        EXPECT_FALSE(provider.userOperationInProgress());
        // Clears the provider, the connection and every fault so that nothing from this case
        // reaches the next.
        provider.clear();
        manager.disconnect();
        router.sim.clearFaults();
    }
}

TEST_F(ClientActionsTest, ApproveGivesAStaticLeaseAndRefusesASecondTap)
{
    loadOffice();
    const ClientInfo phone = client(phoneAddress);
    // The second tap, made while the first approval is running, is refused with false.
    const Completion<bool> first = startTask(provider.approveDevice(phone));
    EXPECT_TRUE(provider.isApprovalActionInProgress(phone));
    EXPECT_FALSE(runTask(provider.approveDevice(phone)));
    EXPECT_TRUE(resultOf(first));

    EXPECT_FALSE(provider.isApprovalActionInProgress(phone));
    EXPECT_EQ(client(phoneAddress).isStaticLease, true);
    EXPECT_EQ(client(phoneAddress).rawData.value(QStringLiteral("dynamic")), QStringLiteral("false"));
    EXPECT_EQ(sentCount(QStringLiteral("/ip/dhcp-server/lease/make-static")), 1);
    EXPECT_FALSE(provider.errorMessage().has_value());
    // The list is read again right after.
    ASSERT_TRUE(until([&] { return boundLeasePrints() == 1 && provider.deviceListReady() && !provider.isRefreshing(); }));

    // A device the router has no lease for; then a router that does not answer in 10 seconds.
    ClientInfo unknown = phone;
    unknown.ipAddress = QStringLiteral("192.168.88.123");
    unknown.macAddress.reset();
    EXPECT_FALSE(runTask(provider.approveDevice(unknown)));
    ASSERT_TRUE(provider.errorMessage().has_value());
    EXPECT_TRUE(provider.errorMessage()->startsWith(QStringLiteral("Error approving device: ")));

    router.sim.addFault(SimFault::neverAnswer(QStringLiteral("/ip/dhcp-server/lease/make-static")));
    const Completion<bool> slow = startTask(provider.approveDevice(client(tabletAddress)));
    // The count is 2 because the phone's earlier make-static is still on record. The approval
    // gives up after 10 s with a fixed message and leaves no approval key behind.
    ASSERT_TRUE(until([&] { return sentCount(QStringLiteral("/ip/dhcp-server/lease/make-static")) == 2; }));
    clock.advance(Milliseconds(10'000));
    EXPECT_FALSE(resultOf(slow));
    EXPECT_EQ(provider.errorMessage(), QStringLiteral("Make Static failed."));
    EXPECT_TRUE(provider.approvalActionKeys().isEmpty());

    manager.disconnect();
    EXPECT_FALSE(runTask(provider.approveDevice(phone)));
    EXPECT_EQ(provider.errorMessage(), QStringLiteral("Connection is not established."));
}

TEST_F(ClientActionsTest, RejectMakesTheLeaseStaticThenBans)
{
    loadOffice();
    ClientInfo nameless = client(phoneAddress);
    nameless.ipAddress = QString();
    // A device with an empty address is refused before anything is sent.
    EXPECT_FALSE(runTask(provider.rejectDevice(nameless)));
    EXPECT_EQ(provider.errorMessage(), QStringLiteral("Device IP was not found."));
    EXPECT_EQ(sentCountTotal(), 0);

    const ClientInfo phone = client(phoneAddress);
    // Rejecting makes the lease static and then bans. The row leaves the list, and the drop rule
    // follows once the operation ends.
    EXPECT_TRUE(runTask(provider.rejectDevice(phone)));
    EXPECT_FALSE(provider.errorMessage().has_value());
    EXPECT_EQ(withAddress(provider.clients(), phoneAddress), nullptr);
    EXPECT_NE(bannedWithAddress(provider.bannedClients(), phoneAddress), nullptr);
    EXPECT_TRUE(provider.approvalActionKeys().isEmpty());
    ASSERT_TRUE(until([&] { return !provider.userOperationInProgress() &&
                                   column(rawPath, QStringLiteral("src-address")).contains(phoneAddress); }));
    EXPECT_GE(sentCount(QStringLiteral("/ip/dhcp-server/lease/make-static")), 1);

    // The static lease refused: nothing is banned.
    router.sim.addFault(SimFault::neverAnswer(QStringLiteral("/ip/dhcp-server/lease/make-static")));
    const qsizetype madeStatic = sentCount(QStringLiteral("/ip/dhcp-server/lease/make-static"));
    const Completion<bool> slow = startTask(provider.rejectDevice(client(tabletAddress)));
    ASSERT_TRUE(until([&] { return sentCount(QStringLiteral("/ip/dhcp-server/lease/make-static")) > madeStatic; }));
    clock.advance(Milliseconds(10'000));
    EXPECT_FALSE(resultOf(slow));
    EXPECT_EQ(provider.errorMessage(), QStringLiteral("Make Static failed."));
    EXPECT_NE(withAddress(provider.clients(), tabletAddress), nullptr);
    EXPECT_EQ(bannedWithAddress(provider.bannedClients(), tabletAddress), nullptr);
}

TEST_F(ClientActionsTest, SpeedLimitsAndTheirErrors)
{
    loadOffice();
    EXPECT_TRUE(runTask(provider.setClientSpeed(desktopAddress, QStringLiteral("2M/1M"))));
    EXPECT_FALSE(provider.errorMessage().has_value());
    // The speed is stored as the lease's rate-limit, and removing it clears that value.
    EXPECT_TRUE(column(leasePath, QStringLiteral("rate-limit")).contains(QStringLiteral("2M/1M")));
    EXPECT_TRUE(runTask(provider.removeClientSpeed(desktopAddress)));
    EXPECT_FALSE(column(leasePath, QStringLiteral("rate-limit")).contains(QStringLiteral("2M/1M")));

    struct Case {
        const char *what;
        bool removal;
        QString target;
        bool slow;
        QString expectedStart;
    };
    // An unknown address gives an error prefix, one for setting and one for removal. An unanswered
    // set gives speedNotSetMessage, while an unanswered removal gives a different fixed message.
    const QList<Case> cases{
        {"set for an address the router does not know", false, QStringLiteral("10.9.9.9"), false,
         QStringLiteral("خطا در تنظیم سرعت: ")},
        {"removal for an address the router does not know", true, QStringLiteral("10.9.9.9"), false,
         QStringLiteral("خطا در حذف سرعت: ")},
        {"set not answered in time", false, desktopAddress, true, ClientsProvider::speedNotSetMessage},
        {"removal not answered in time", true, desktopAddress, true, QStringLiteral("سرعت اختصاصی برای حذف پیدا نشد.")},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        if (each.slow) {
            router.sim.addFault(SimFault::neverAnswer(QStringLiteral("/ip/dhcp-server/lease/set")));
        }
        const qsizetype setsBefore = sentCount(QStringLiteral("/ip/dhcp-server/lease/set"));
        const Completion<bool> done = startTask(each.removal ? provider.removeClientSpeed(each.target)
                                                             : provider.setClientSpeed(each.target, QStringLiteral("1M/1M")));
        if (each.slow) {
            ASSERT_TRUE(until([&] { return sentCount(QStringLiteral("/ip/dhcp-server/lease/set")) > setsBefore; }));
            clock.advance(Milliseconds(10'000));
        }
        EXPECT_FALSE(resultOf(done));
        ASSERT_TRUE(provider.errorMessage().has_value());
        EXPECT_TRUE(provider.errorMessage()->startsWith(each.expectedStart)) << provider.errorMessage()->toStdString();
        // A stuck channel is thrown away; the next case logs in again.
        ASSERT_TRUE(until([&] { return !provider.userOperationInProgress(); }));
        // A timed-out command leaves the manager disconnected, so the loop connects again before
        // the next case.
        if (!manager.isConnected()) {
            ASSERT_TRUE(runTask(manager.connect(router.connection())));
        }
    }
    // The device screen reads the failure back with its pattern.
    const QRegularExpression pattern(QStringLiteral("خطا در تنظیم سرعت:\\s*(.+)|Error setting speed:\\s*(.+)"));
    runTask(provider.setClientSpeed(QStringLiteral("10.9.9.9"), QStringLiteral("1M/1M")));
    EXPECT_TRUE(pattern.match(provider.errorMessage().value_or(QString())).hasMatch());

    manager.disconnect();
    EXPECT_FALSE(runTask(provider.setClientSpeed(desktopAddress, QStringLiteral("1M/1M"))));
    EXPECT_EQ(provider.errorMessage(), QStringLiteral("اتصال برقرار نشده است."));
}

TEST_F(ClientActionsTest, RenameStoresTheRoutersNameOnEveryRecordOfTheDevice)
{
    loadOffice();
    const ClientInfo desktop = client(desktopAddress);
    // The stored name can differ from the input, since it only has to contain "Reception PC". Both
    // the row's host name and its raw "host-name" take the stored value.
    const std::optional<QString> stored =
        runTask(provider.updateClientLeaseDisplayName(desktop, QStringLiteral("  Reception PC ")));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(client(desktopAddress).hostName, *stored);
    EXPECT_EQ(client(desktopAddress).rawData.value(QStringLiteral("host-name")), *stored);
    EXPECT_TRUE(stored->contains(QStringLiteral("Reception PC")));
    EXPECT_FALSE(provider.errorMessage().has_value());

    router.sim.clearReceived();
    // A name of spaces only is refused with no command sent.
    EXPECT_FALSE(runTask(provider.updateClientLeaseDisplayName(desktop, QStringLiteral("   "))).has_value());
    EXPECT_EQ(provider.errorMessage(), QStringLiteral("Device name is required."));
    EXPECT_EQ(sentCountTotal(), 0);

    router.sim.addFault(SimFault::neverAnswer(QStringLiteral("/ip/dhcp-server/lease/set")));
    const Completion<std::optional<QString>> slow =
        startTask(provider.updateClientLeaseDisplayName(desktop, QStringLiteral("Front desk")));
    ASSERT_TRUE(until([&] { return sentCount(QStringLiteral("/ip/dhcp-server/lease/set")) == 1; }));
    // The rename waits 20 s. On time-out it reports the error and keeps the previously stored
    // name.
    clock.advance(Milliseconds(20'000));
    EXPECT_FALSE(resultOf(slow).has_value());
    ASSERT_TRUE(provider.errorMessage().has_value());
    EXPECT_TRUE(provider.errorMessage()->startsWith(QStringLiteral("Error saving device name: ")));
    EXPECT_EQ(client(desktopAddress).hostName, *stored);
}

TEST_F(ClientActionsTest, TheLockToggleAndItsFailures)
{
    loadOffice();
    EXPECT_TRUE(runTask(provider.toggleNewConnectionsLock()));
    EXPECT_TRUE(provider.isNewConnectionsLocked());
    // Locking points the DHCP server's address-pool at "static-only", and unlocking sets it back
    // to "default-dhcp".
    EXPECT_EQ(column(serverPath, QStringLiteral("address-pool")).first(), QStringLiteral("static-only"));
    EXPECT_FALSE(provider.lockBusy());
    EXPECT_TRUE(runTask(provider.toggleNewConnectionsLock()));
    EXPECT_FALSE(provider.isNewConnectionsLocked());
    EXPECT_EQ(column(serverPath, QStringLiteral("address-pool")).first(), QStringLiteral("default-dhcp"));

    router.sim.addFault(SimFault::trap(QStringLiteral("failure: busy"), QStringLiteral("/ip/dhcp-server/set")));
    EXPECT_FALSE(runTask(provider.lockNewConnections()));
    ASSERT_TRUE(provider.errorMessage().has_value());
    EXPECT_TRUE(provider.errorMessage()->startsWith(QStringLiteral("Error locking new connections: ")));
    EXPECT_FALSE(provider.isNewConnectionsLocked());

    // Not answered within 8 seconds; the button is busy meanwhile.
    router.sim.addFault(SimFault::neverAnswer(QStringLiteral("/ip/dhcp-server/set")));
    const Completion<bool> slow = startTask(provider.lockNewConnections());
    EXPECT_TRUE(provider.lockBusy());
    // Four sets so far: the two toggles, the trapped lock and this one. The lock gives up after 8
    // s and the busy flag clears.
    ASSERT_TRUE(until([&] { return sentCount(QStringLiteral("/ip/dhcp-server/set")) == 4; }));
    clock.advance(Milliseconds(8'000));
    EXPECT_FALSE(resultOf(slow));
    EXPECT_EQ(provider.errorMessage(), QStringLiteral("Lock New Connections failed."));
    EXPECT_FALSE(provider.lockBusy());
}

TEST_F(ClientActionsTest, ALockMadeWhileTheLoadReadsTheLockStateStays)
{
    using namespace std::chrono_literals;
    seedOffice();
    connect();
    // The load's own reading of the lock state is answered late, as it stood before the user locked.
    const QString serverPrint = QStringLiteral("/ip/dhcp-server/print");
    // The load's read of the server settings is held for 1 s while the user locks, so the old
    // unlocked state answers last. The lock must survive it.
    router.sim.addFault(SimFault::delay(1'000, serverPrint));
    startDetached(provider.initialize());
    ASSERT_TRUE(until([&] { return sentCount(serverPrint) == 1; }));
    EXPECT_TRUE(runTask(provider.lockNewConnections()));
    clock.advance(1'000ms);
    ASSERT_TRUE(until([&] { return provider.secondaryDataLoaded(); }));
    EXPECT_TRUE(provider.isNewConnectionsLocked());
}

TEST_F(ClientActionsTest, LoadNotificationsDuringAnActionAreSentOnceAtItsEnd)
{
    loadOffice();
    // A 50 ms delay keeps the lock running long enough for the test to act while notifications are
    // being batched.
    router.sim.addFault(SimFault::delay(50, QStringLiteral("/ip/dhcp-server/set")));
    const Completion<bool> locking = startTask(provider.lockNewConnections());
    ASSERT_TRUE(until([&] { return provider.batchingNotifications(); }));
    const int before = notifications;
    // Two load steps ask to notify meanwhile.
    provider.notifyListeners();
    provider.notifyListeners();
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(provider.pendingNotificationCount(), 2);
    EXPECT_TRUE(provider.userOperationInProgress());
    ASSERT_TRUE(until([&] { return sentCount(QStringLiteral("/ip/dhcp-server/set")) == 1; }));
    clock.advance(Milliseconds(50));
    EXPECT_TRUE(resultOf(locking));
    // One for the collected ones, one for the action's own end.
    EXPECT_EQ(notifications, before + 2);
    EXPECT_FALSE(provider.batchingNotifications());
    EXPECT_FALSE(provider.userOperationInProgress());
}

TEST_F(ClientActionsTest, BannedListReadsOnDemand)
{
    loadOffice();
    // A loaded, empty list with a count of 0 is believed; forced, it is read again.
    Peer::setBannedState(provider, {.list = {}, .total = 0, .loaded = true});
    router.sim.clearReceived();
    runTask(provider.ensureBannedListLoaded());
    EXPECT_EQ(sentCountTotal(), 0);
    runTask(provider.ensureBannedListLoaded(true));
    EXPECT_GT(sentCountTotal(), 0);
    EXPECT_NE(bannedWithAddress(provider.bannedClients(), tvAddress), nullptr);
    EXPECT_TRUE(provider.bannedListLoaded());
    EXPECT_FALSE(provider.bannedListLoading());

    runTask(provider.loadRouterInfo());
    ASSERT_TRUE(provider.routerInfo().has_value());
    EXPECT_EQ(provider.routerInfo()->value(QStringLiteral("identity")), QStringLiteral("Office-hAP"));
}

TEST_F(ClientActionsTest, BannedWindowSkeletonAndTabCount)
{
    QList<BannedGroup> many;
    // Forty-five entries with only addresses set, enough for two display pages of 20 and a
    // remainder of 5.
    for (int at = 1; at <= 45; ++at) {
        BannedGroup group;
        group.address = QStringLiteral("10.0.0.%1").arg(at);
        many.append(group);
    }
    Peer::setBannedState(provider, {.list = many, .total = 45, .loaded = true});
    EXPECT_EQ(provider.bannedClientsForDisplay().size(), 20);
    // Index 14 of the 20 shown does not prefetch, but index 15 grows the window to 40.
    // loadMoreBannedDevices then reaches all 45.
    provider.maybePrefetchBannedAtIndex(14);
    EXPECT_EQ(provider.bannedClientsForDisplay().size(), 20);
    provider.maybePrefetchBannedAtIndex(15);
    EXPECT_EQ(provider.bannedClientsForDisplay().size(), 40);
    provider.loadMoreBannedDevices();
    EXPECT_EQ(provider.bannedClientsForDisplay().size(), 45);
    EXPECT_FALSE(provider.hasMoreBannedToShow());

    const QDateTime now = clock.now();
    struct Case {
        const char *what;
        Peer::BannedState state;
        bool skeleton;
        int tabCount;
    };
    // The skeleton shows while loading with no entries and either no start time or a start less
    // than 8000 ms ago, or when the router reports bans not yet loaded. The tab count is the
    // list's size when entries exist, and the reported total otherwise.
    const QList<Case> cases{
        {"entries to show", {.list = many.first(1), .loading = true}, false, 1},
        {"the router counted bans not loaded yet", {.total = 3}, true, 3},
        {"nothing loading", {}, false, 0},
        {"loaded and empty", {.loaded = true, .loading = true}, false, 0},
        {"loading, start unknown", {.loading = true}, true, 0},
        {"loading for under eight seconds", {.loading = true, .startedAt = now.addMSecs(-7'999)}, true, 0},
        {"loading for eight seconds", {.loading = true, .startedAt = now.addMSecs(-8'000)}, false, 0},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        Peer::setBannedState(provider, each.state);
        EXPECT_EQ(provider.showBannedLoadingSkeleton(), each.skeleton);
        EXPECT_EQ(provider.bannedTabCount(), each.tabCount);
    }
}
} // namespace
