// The client list state against the simulated router: the three phases of a load and what each changes, the
// loads' failures and time-outs, shared refreshes, superseded loads, the order, the windows and the online marks.
#include "clients_provider_fixture.h"

namespace {
using Peer = ClientsProviderTestPeer;

TEST_F(ClientsProviderTest, ThreePhasesFillTheListThenTheBackgroundTasksRun)
{
    seedOffice();
    connect();
    runTask(provider.initialize());

    // Phase 1: the bound leases at once, in address order; bans by comment and by lease are left out.
    EXPECT_TRUE(provider.deviceListReady());
    EXPECT_FALSE(provider.isLoading());
    EXPECT_EQ(boundLeasePrints(), 1);
    EXPECT_EQ(provider.deviceIp(), pcAddress);
    EXPECT_EQ(provider.deviceMac(), QStringLiteral("54:E1:AD:33:9F:07"));

    // Phase 2: the raw rule's ban, the neighbour's name, the registrations, the display order and the marks.
    ASSERT_TRUE(until([&] { return provider.statusEnrichmentDone(); }));
    EXPECT_EQ(addressesOf(provider.clients()),
              (QStringList{pcAddress, QStringLiteral("192.168.88.21"), QStringLiteral("192.168.88.20"),
                           QStringLiteral("192.168.88.50")}));
    const ClientInfo *desktop = withAddress(provider.clients(), QStringLiteral("192.168.88.21"));
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(desktop->hostName, QStringLiteral("Office-Desktop"));
    EXPECT_EQ(desktop->isOnline, false); // not in ARP, last seen six minutes ago: hidden from the tab
    const ClientInfo *phone = withAddress(provider.clients(), QStringLiteral("192.168.88.20"));
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->type, QStringLiteral("wireless"));
    EXPECT_EQ(phone->signalStrength, QStringLiteral("-61@HT20-7"));
    EXPECT_EQ(phone->isOnline, true);
    const ClientInfo *newcomer = withAddress(provider.clients(), QStringLiteral("192.168.88.50"));
    ASSERT_NE(newcomer, nullptr);
    EXPECT_EQ(newcomer->source, QStringLiteral("wireless_registration"));
    EXPECT_EQ(addressesOf(provider.displayClients()),
              (QStringList{pcAddress, QStringLiteral("192.168.88.20"), QStringLiteral("192.168.88.50")}));
    EXPECT_EQ(provider.connectedTabCount(), 3);

    // Phase 3 on a connection of its own: the router information and the lock state; the online timer runs.
    ASSERT_TRUE(until([&] { return provider.secondaryDataLoaded(); }));
    ASSERT_TRUE(provider.routerInfo().has_value());
    EXPECT_EQ(provider.routerInfo()->value(QStringLiteral("identity")).toString(), QStringLiteral("Office-hAP"));
    EXPECT_FALSE(provider.isNewConnectionsLocked());
    EXPECT_TRUE(provider.isOnlineStatusTimerRunning());

    // The background tasks look for phase 3 every 400 ms, then make the PC's lease static once.
    clock.advance(ClientsProvider::backgroundPollInterval);
    ASSERT_TRUE(until([&] { return provider.lastAutoStaticIp() == pcAddress; }));
    EXPECT_EQ(sentCount(QStringLiteral("/ip/dhcp-server/lease/make-static")), 1);
    EXPECT_FALSE(provider.autoStaticInFlight());
    EXPECT_FALSE(provider.errorMessage().has_value());
    EXPECT_TRUE(log.linesStartingWith(QStringLiteral("[PROGRESSIVE_LOAD] auto-static failed")).isEmpty());
}

TEST_F(ClientsProviderTest, PhaseOneFailuresBecomeTheErrorMessage)
{
    seedOffice();
    // No log-in at all.
    runTask(provider.initialize());
    EXPECT_EQ(provider.errorMessage(), ClientsProvider::notConnectedMessage);
    EXPECT_FALSE(provider.isLoading());
    EXPECT_FALSE(provider.deviceListReady());

    // The router refuses the lease print (the filtered one and its fall-back).
    connect();
    router.sim.addFault(SimFault::trap(QStringLiteral("busy"), QStringLiteral("/ip/dhcp-server/lease/print"), 2));
    runTask(provider.initialize());
    ASSERT_TRUE(provider.errorMessage().has_value());
    EXPECT_FALSE(provider.errorMessage()->contains(QStringLiteral("Exception: ")));
    EXPECT_TRUE(provider.errorMessage()->contains(QStringLiteral("/ip/dhcp-server/lease/print")));
    EXPECT_TRUE(provider.statusEnrichmentDone());
    EXPECT_FALSE(provider.deviceListReady());

    // A router that does not answer: the time-out's message. (The lease print's own 15 s limit comes first and
    // drops the connection; when the banned-list read that waited behind it wins the reconnection, the
    // fall-back print finds the reconnection taken and reports that it cannot connect.)
    router.sim.addFault(SimFault::neverAnswer(QStringLiteral("/ip/dhcp-server/lease/print")));
    const Completion<> loading = startTask(provider.initialize());
    ASSERT_TRUE(until([&] { return sentCount(QStringLiteral("/ip/dhcp-server/lease/print")) == 3; }));
    clock.advance(ClientsProvider::phase1Timeout);
    resultOf(loading);
    const QStringList expected{ClientsProvider::phase1TimeoutMessage, QStringLiteral("Cannot connect to router")};
    EXPECT_TRUE(expected.contains(provider.errorMessage().value_or(QString())))
        << provider.errorMessage().value_or(QStringLiteral("none")).toStdString();
    EXPECT_FALSE(provider.isLoading());
    EXPECT_FALSE(provider.deviceListReady());
}

TEST_F(ClientsProviderTest, ASlowEnrichmentQueryCountsAsEmptyAndThePhaseGoesOn)
{
    seedOffice();
    connect();
    router.sim.addFault(SimFault::neverAnswer(registrationPath + QStringLiteral("/print")));
    runTask(provider.initialize());
    ASSERT_TRUE(until([&] { return sentCount(registrationPath + QStringLiteral("/print")) == 1; }));
    EXPECT_FALSE(provider.statusEnrichmentDone());
    clock.advance(ClientsProvider::phase2QueryTimeout);
    ASSERT_TRUE(until([&] { return provider.statusEnrichmentDone(); }));
    // No registrations: the phone stays a lease; the rest of the phase ran (names, order, online marks).
    const ClientInfo *phone = withAddress(provider.clients(), QStringLiteral("192.168.88.20"));
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->type, QStringLiteral("dhcp"));
    EXPECT_EQ(phone->isOnline, true);
    EXPECT_EQ(withAddress(provider.clients(), QStringLiteral("192.168.88.21"))->hostName,
              QStringLiteral("Office-Desktop"));
    EXPECT_EQ(withAddress(provider.clients(), QStringLiteral("192.168.88.50")), nullptr);
    EXPECT_EQ(addressesOf(provider.clients()).first(), pcAddress);
    EXPECT_TRUE(log.linesStartingWith(QStringLiteral("[PROGRESSIVE_LOAD] Phase 2 failed")).isEmpty());
}

TEST_F(ClientsProviderTest, BackgroundTasksWaitForPhaseThree)
{
    seedOffice();
    connect();
    // The second connection's log-in answers five seconds late.
    router.sim.addFault(SimFault::delay(5'000, QStringLiteral("/login")));
    runTask(provider.initialize());
    ASSERT_TRUE(until([&] { return provider.statusEnrichmentDone() && sentCount(QStringLiteral("/login")) == 1; }));
    for (int step = 0; step < 10; ++step) {
        clock.advance(ClientsProvider::backgroundPollInterval);
    }
    EXPECT_FALSE(provider.secondaryDataLoaded());
    EXPECT_EQ(sentCount(QStringLiteral("/ip/dhcp-server/lease/make-static")), 0);
    clock.advance(Milliseconds(1'000));
    ASSERT_TRUE(until([&] { return provider.secondaryDataLoaded(); }));
    clock.advance(ClientsProvider::backgroundPollInterval);
    ASSERT_TRUE(until([&] { return provider.lastAutoStaticIp() == pcAddress; }));
}

TEST_F(ClientsProviderTest, ConcurrentRefreshesShareOneLoad)
{
    seedOffice();
    connect();
    const Completion<> first = startTask(provider.refresh());
    const Completion<> second = startTask(provider.refresh());
    const Completion<> third = startTask(provider.refresh());
    EXPECT_TRUE(provider.isRefreshing());
    resultOf(first);
    EXPECT_TRUE(second.isDone());
    EXPECT_TRUE(third.isDone());
    EXPECT_EQ(boundLeasePrints(), 1);
    EXPECT_FALSE(provider.isRefreshing());
    EXPECT_TRUE(provider.deviceListReady());
    // A refresh after it is a load of its own.
    ASSERT_TRUE(until([&] { return provider.statusEnrichmentDone(); }));
    runTask(provider.refresh());
    EXPECT_EQ(boundLeasePrints(), 2);
}

TEST_F(ClientsProviderTest, ALoadThatWasClearedOrSupersededWritesNothing)
{
    seedOffice();
    connect();
    router.sim.addFault(SimFault::delay(1'000, arpPath + QStringLiteral("/print")));
    runTask(provider.initialize());
    ASSERT_TRUE(until([&] { return sentCount(arpPath + QStringLiteral("/print")) == 1; }));
    provider.clear();
    EXPECT_TRUE(provider.clients().isEmpty());
    clock.advance(Milliseconds(1'000));
    // The old load's phase 2 gets its answer, then stops: it writes nothing and asks nothing more.
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(sentCount(neighborPath + QStringLiteral("/print")), 0);
    EXPECT_TRUE(provider.clients().isEmpty());
    EXPECT_FALSE(provider.statusEnrichmentDone());
    EXPECT_FALSE(provider.deviceListReady());

    // A newer load wins over an older one whose enrichment is still on its way.
    router.sim.clearReceived();
    router.sim.addFault(SimFault::delay(1'000, arpPath + QStringLiteral("/print")));
    runTask(provider.initialize());
    ASSERT_TRUE(until([&] { return sentCount(arpPath + QStringLiteral("/print")) == 1; }));
    table(leasePath).insert(simRow({{"address", "192.168.88.60"},
                                    {"mac-address", "AA:BB:CC:00:00:60"},
                                    {"status", "bound"},
                                    {"dynamic", "true"}}));
    const Completion<> refreshing = startTask(provider.refresh()); // queued behind the slow ARP print
    clock.advance(Milliseconds(1'000));
    resultOf(refreshing);
    ASSERT_TRUE(until([&] { return provider.statusEnrichmentDone(); }));
    EXPECT_NE(withAddress(provider.clients(), QStringLiteral("192.168.88.60")), nullptr);
    // The older load stopped at its ARP answer: one neighbour print, the newer load's.
    EXPECT_EQ(sentCount(neighborPath + QStringLiteral("/print")), 1);
}

TEST_F(ClientsProviderTest, DisplayOrder)
{
    auto record = [](const char *address, bool isStatic, const char *name = nullptr) {
        ClientInfo client;
        client.type = QStringLiteral("dhcp");
        client.ipAddress = QString::fromLatin1(address);
        client.isStaticLease = isStatic;
        if (name) {
            client.hostName = QString::fromLatin1(name);
        }
        return client;
    };
    Peer::clients(provider) = {record("192.168.88.7", false),      record("192.168.88.200", true),
                               record("10.0.0.7", false),          record("192.168.88.9", false, "b"),
                               record("192.168.88.9", false, "A"), record("192.168.88.50", false)};
    Peer::setDeviceIp(provider, QStringLiteral("192.168.88.50"));
    Peer::sortForDisplay(provider);
    // The PC, then static leases, then by last octet, full address and name.
    EXPECT_EQ(
        addressesOf(provider.clients()),
        (QStringList{QStringLiteral("192.168.88.50"), QStringLiteral("192.168.88.200"), QStringLiteral("10.0.0.7"),
                     QStringLiteral("192.168.88.7"), QStringLiteral("192.168.88.9"), QStringLiteral("192.168.88.9")}));
    EXPECT_EQ(provider.clients().at(4).hostName, QStringLiteral("A"));
}

TEST_F(ClientsProviderTest, ConnectedWindow)
{
    QList<ClientInfo> many;
    for (int at = 1; at <= 100; ++at) {
        ClientInfo client;
        client.ipAddress = QStringLiteral("10.0.%1.%2").arg(at / 250).arg(at % 250);
        many.append(client);
    }
    Peer::clients(provider) = many;
    Peer::rebuildDisplayCache(provider);
    EXPECT_EQ(provider.connectedVisibleCount(), 20);
    EXPECT_EQ(provider.clientsForDisplay().size(), 20);
    provider.ensureConnectedVisibleThrough(25);
    EXPECT_EQ(provider.connectedVisibleCount(), 31);
    provider.ensureConnectedVisibleThrough(3); // never shrinks
    EXPECT_EQ(provider.connectedVisibleCount(), 31);
    provider.maybePrefetchConnectedAtIndex(15); // far from the end of 31 rows
    EXPECT_EQ(provider.connectedVisibleCount(), 31);
    provider.maybePrefetchConnectedAtIndex(26);
    EXPECT_EQ(provider.connectedVisibleCount(), 51);
    provider.ensureConnectedVisibleThrough(99);
    EXPECT_EQ(provider.connectedVisibleCount(), 100);
    const int before = notifications;
    provider.loadMoreConnectedDevices(); // nothing more to show
    EXPECT_EQ(notifications, before);

    Peer::clients(provider) = many.first(20);
    Peer::rebuildDisplayCache(provider);
    EXPECT_EQ(provider.connectedVisibleCount(), 20);
    provider.ensureConnectedVisibleThrough(-1);
    Peer::clients(provider).clear();
    Peer::rebuildDisplayCache(provider);
    EXPECT_EQ(provider.connectedVisibleCount(), 0);
    EXPECT_TRUE(provider.clientsForDisplay().isEmpty());
}

TEST_F(ClientsProviderTest, OnlineMarksFromArpAndLastSeen)
{
    // address, its ARP entry (none, complete, incomplete), its lease's last-seen (none: no lease), expected mark.
    const struct {
        const char *address;
        const char *arp;
        const char *lastSeen;
        std::optional<bool> online;
    } cases[] = {
        {"192.168.88.11", "true", "2h", true},          // complete ARP: online whatever the lease says
        {"192.168.88.12", nullptr, "5m1s", false},      // 301 s
        {"192.168.88.13", nullptr, "5m", std::nullopt}, // exactly 300 s
        {"192.168.88.14", "false", nullptr, std::nullopt},
        {"192.168.88.15", nullptr, "never", std::nullopt},
    };
    QList<ClientInfo> clients;
    for (const auto &item : cases) {
        const QString address = QString::fromLatin1(item.address);
        if (item.arp) {
            table(arpPath).insert(simRow({{"address", item.address}, {"complete", item.arp}}));
        }
        if (item.lastSeen) {
            table(leasePath).insert(
                simRow({{"address", item.address}, {"status", "bound"}, {"last-seen", item.lastSeen}}));
        }
        ClientInfo client;
        client.ipAddress = address;
        client.hostName = QStringLiteral("device-") + address.section(QLatin1Char('.'), 3);
        clients.append(client);
    }
    ClientInfo noAddress;
    noAddress.ipAddress = QString();
    noAddress.isOnline = true;
    clients.append(noAddress);
    connect();
    Peer::clients(provider) = clients;

    // Nothing while a user action holds the router.
    Peer::setUserOperationInProgress(provider, true);
    runTask(provider._refreshOnlineStatus());
    EXPECT_TRUE(router.sim.received().isEmpty());
    Peer::setUserOperationInProgress(provider, false);

    runTask(provider._refreshOnlineStatus());
    for (std::size_t at = 0; at < std::size(cases); ++at) {
        EXPECT_EQ(provider.clients().at(static_cast<qsizetype>(at)).isOnline, cases[at].online) << cases[at].address;
    }
    EXPECT_EQ(provider.clients().last().isOnline, true); // no address: left as it was
    EXPECT_TRUE(log.contains(QStringLiteral("[ONLINE_STATUS] Changed: device-12 null → false")));
    // The offline device leaves the displayed list and stays in the list.
    EXPECT_EQ(withAddress(provider.displayClients(), QStringLiteral("192.168.88.12")), nullptr);
    EXPECT_NE(withAddress(provider.clients(), QStringLiteral("192.168.88.12")), nullptr);

    // The timer runs a check every 30 s.
    table(arpPath).insert(simRow({{"address", "192.168.88.12"}, {"complete", "true"}}));
    provider._startOnlineStatusTimer();
    clock.advance(ClientsProvider::onlineCheckInterval);
    ASSERT_TRUE(until([&] { return provider.clients().at(1).isOnline == true; }));
    provider._stopOnlineStatusTimer();
    EXPECT_FALSE(provider.isOnlineStatusTimerRunning());
}
} // namespace
