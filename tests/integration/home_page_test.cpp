// The home tab on the simulated router: what each tab shows as the client list loads or fails, the lock, the
// approval of waiting devices, the unban confirmation, the detail screen's results and the list's scrolling.

#include "app_fixture.h"
#include "main/home_page.h"
#include "main/main_scaffold.h"
#include "models/banned_group.h"
#include "providers/connected_devices_model.h"
#include "shown_messages.h"

using namespace std::chrono_literals;

namespace {

// Drives the home tab of a main window against the simulated router and checks what it shows as
// the client list loads, fails or changes. The fixture stores a log-in, connects the manager and
// opens the main scaffold at "/home". Each test then seeds lease rows, holds or breaks router
// commands, or advances the manual clock, and reads the HomePage state: tab bodies, labels, lock,
// dialogs and selected tab. Messages shown through the navigator are collected in order, so most
// checks look at the last one after an action. Helpers find a device's row by IP in the
// connected-devices model and count how often the router received a command.
struct HomePageTest : AppFixture {
    ShownMessages shown{navigator()};
    // This binds to the list inside shown, which works only because shown is declared first and so
    // is constructed first.
    const QList<ShownMessage> &messages = shown.all();

    ClientsProvider &clients() { return app.clientsProvider(); }

    // The home tab of a main window opened after a log-in.
    HomePage *openHome()
    {
        // The log-in and the manager connection come before the route is opened. A missing
        // scaffold fails the test through EXPECT_NE but still returns null, so each caller's
        // ASSERT_NE stops it.
        storeLogin();
        connectManager();
        auto *scaffold = open<MainScaffold>(QStringLiteral("/home"));
        EXPECT_NE(scaffold, nullptr);
        // qobject_cast gives null when homePage is not a HomePage, which the callers' null checks
        // also catch.
        return scaffold ? qobject_cast<HomePage *>(scaffold->homePage()) : nullptr;
    }

    bool waitForFullLoad()
    {
        // All three conditions must hold at the same moment: the list is ready, nothing is
        // loading, and the secondary data has arrived.
        return spinUntil(
            [&] { return clients().deviceListReady() && !clients().isLoading() && clients().secondaryDataLoaded(); });
    }

    // A device that asked for an address while nothing was locked: a dynamic lease.
    void seedWaitingDevice()
    {
        // A bound lease with dynamic true is what the approval tests below expect to carry
        // WaitsForApprovalRole. The static desktop lease from seedDevices does not carry it.
        table(leasePath).insert(simRow({{"address", "192.168.88.30"},
                                        {"mac-address", "A4:5E:60:11:22:33"},
                                        {"host-name", "Guest-Phone"},
                                        {"status", "bound"},
                                        {"dynamic", "true"},
                                        {"last-seen", "5s"}}));
    }

    static ConnectedDevicesModel *model(HomePage *home)
    {
        // The static_cast relies on connectedDevices being a ConnectedDevicesModel. clientAt
        // exists only on that concrete type.
        return static_cast<ConnectedDevicesModel *>(home->connectedDevices());
    }

    int rowOf(HomePage *home, const QString &ip)
    {
        QAbstractListModel *model = home->connectedDevices();
        // Linear scan of IpAddressRole. The first match wins, and -1 means the address is not
        // listed, which the ban test asserts.
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row).data(ConnectedDevicesModel::IpAddressRole).toString() == ip) {
                return row;
            }
        }
        return -1;
    }

    qsizetype sent(const QString &command) const
    {
        qsizetype count = 0;
        // Only the first word of a sentence is compared. For example, two lease prints with
        // different queries count as 2 for "/ip/dhcp-server/lease/print".
        for (const auto &sentence : router.sim.received()) {
            count += sentence.words.value(0) == command ? 1 : 0;
        }
        return count;
    }
};

TEST_F(HomePageTest, ConnectedTabShowsPlaceholdersThenTheDevicesAndTheRouterHeader)
{
    seedDevices();
    // The 2000 ms delay holds the lease print until clock.advance below, so the loading state can
    // be observed in between.
    router.sim.addFault(SimFault::delay(2'000, QStringLiteral("/ip/dhcp-server/lease/print")));
    HomePage *home = openHome();
    ASSERT_NE(home, nullptr);
    // The router holds its answer to the device list: the tab waits with placeholders.
    ASSERT_TRUE(spinUntil([&] { return sent(QStringLiteral("/ip/dhcp-server/lease/print")) > 0; }));
    EXPECT_TRUE(clients().isLoading());
    EXPECT_EQ(home->connectedBody(), HomePage::Placeholders);
    EXPECT_FALSE(home->lockEnabled()) << "the lock waits for the device list";

    // Advancing the manual clock by exactly the delay releases the held answer.
    clock.advance(2'000ms);
    ASSERT_TRUE(waitForFullLoad());
    EXPECT_EQ(home->connectedBody(), HomePage::Rows);
    EXPECT_EQ(home->connectedDevices()->rowCount(), 2);
    EXPECT_EQ(home->connectedTabLabel(), QStringLiteral("متصل (2)"));
    EXPECT_TRUE(home->showHeader());
    EXPECT_TRUE(home->headerReady());
    EXPECT_EQ(home->routerTitle(), QStringLiteral("Office-hAP"));
    EXPECT_EQ(home->userName(), SimulatedRouter::user);
    EXPECT_TRUE(home->lockEnabled());
    // An empty footer means no "shown / total" counter, which appears only when the list is paged,
    // as in the scrolling test.
    EXPECT_TRUE(home->connectedFooter().isEmpty()) << "every device fits the window";

    // Switching the language relabels both tabs. The banned tab counts 0 because nothing has been
    // banned.
    runTask(app.changeLanguage(QLocale(QLocale::English)));
    EXPECT_EQ(home->connectedTabLabel(), QStringLiteral("Connected Devices (2)"));
    EXPECT_EQ(home->bannedTabLabel(), QStringLiteral("Banned Devices (0)"));
}

TEST_F(HomePageTest, LoadErrorShowsTheFailureUntilARetryFindsTheDevices)
{
    seedDevices();
    // The trap makes the router answer the lease print with an error. Clearing it with an empty
    // text lets the retry through.
    router.sim.router().setCommandTrap(QStringLiteral("/ip/dhcp-server/lease/print"), QStringLiteral("no such command"));
    HomePage *home = openHome();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(spinUntil([&] { return home->connectedBody() == HomePage::Failure; }));
    EXPECT_FALSE(home->errorMessage().isEmpty());

    router.sim.router().setCommandTrap(QStringLiteral("/ip/dhcp-server/lease/print"), {});
    home->retry();
    ASSERT_TRUE(spinUntil([&] { return home->connectedBody() == HomePage::Rows; }));
    EXPECT_EQ(home->connectedDevices()->rowCount(), 2);
}

TEST_F(HomePageTest, EmptyNetworkShowsTheEmptyStateInBothTabs)
{
    // No devices are seeded, so both tabs should end up showing the empty state rather than rows.
    HomePage *home = openHome();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitForFullLoad());
    EXPECT_EQ(home->connectedBody(), HomePage::Nothing);
    home->selectTab(HomePage::BannedTab);
    EXPECT_EQ(home->selectedTab(), HomePage::BannedTab);
    // The banned list loads on its own, so its body is checked only after bannedListLoaded.
    ASSERT_TRUE(spinUntil([&] { return clients().bannedListLoaded(); }));
    EXPECT_EQ(home->bannedBody(), HomePage::Nothing);
}

TEST_F(HomePageTest, LockToggleLocksAndUnlocksWithAMessageEachWay)
{
    seedDevices();
    HomePage *home = openHome();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitForFullLoad());

    // Each toggle flips the lock and shows an Info message naming the new state.
    runTask(home->runLockToggle());
    EXPECT_TRUE(home->locked());
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last().text, text("lockNewConnectionsEnabled"));
    EXPECT_EQ(messages.last().tone, AppNavigator::Info);

    runTask(home->runLockToggle());
    EXPECT_FALSE(home->locked());
    EXPECT_EQ(messages.last().text, text("lockNewConnectionsDisabled"));

    // With the server set trapped, the toggle fails: the state stays unlocked and the message
    // turns to Error.
    router.sim.router().setCommandTrap(QStringLiteral("/ip/dhcp-server/set"), QStringLiteral("not enough permissions"));
    runTask(home->runLockToggle());
    EXPECT_FALSE(home->locked());
    EXPECT_EQ(messages.last().tone, AppNavigator::Error);
}

TEST_F(HomePageTest, AnUnreadableBannedDeviceListIsToldOnce)
{
    seedDevices();
    HomePage *home = openHome();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitForFullLoad());
    // Counting beforehand lets the assertion demand exactly one new message.
    const qsizetype before = messages.size();
    clients().reportStoredBansUnreadable();
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_EQ(messages.last(), (ShownMessage{text("bannedListUnreadable"), AppNavigator::Error, HomePage::storedBansNoticeMs}));
    // The home page takes the notice when it shows it, so a second take returns false. That is why
    // the notice is told once.
    EXPECT_FALSE(clients().takeStoredBansUnreadableNotice());
}

TEST_F(HomePageTest, WaitingDeviceIsApprovedOrRejected)
{
    seedDevices();
    seedWaitingDevice();
    HomePage *home = openHome();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitForFullLoad());
    const int waiting = rowOf(home, QStringLiteral("192.168.88.30"));
    ASSERT_GE(waiting, 0);
    const QModelIndex index = home->connectedDevices()->index(waiting);
    EXPECT_TRUE(index.data(ConnectedDevicesModel::WaitsForApprovalRole).toBool());
    EXPECT_FALSE(home->connectedDevices()->index(rowOf(home, QStringLiteral("192.168.88.21")))
                     .data(ConnectedDevicesModel::WaitsForApprovalRole)
                     .toBool())
        << "a static lease does not wait";

    // true approves. Afterwards the row is looked up again, because the list reloads and the index
    // can change.
    runTask(home->runApproval(model(home)->clientAt(waiting), true));
    EXPECT_EQ(messages.last().text, text("deviceApproved"));
    EXPECT_EQ(messages.last().tone, AppNavigator::Info);
    const int approved = rowOf(home, QStringLiteral("192.168.88.30"));
    ASSERT_GE(approved, 0);
    EXPECT_FALSE(home->connectedDevices()->index(approved).data(ConnectedDevicesModel::WaitsForApprovalRole).toBool());
    EXPECT_TRUE(home->connectedDevices()->index(approved).data(ConnectedDevicesModel::CountsAsStaticRole).toBool());
}

TEST_F(HomePageTest, RejectingAWaitingDeviceBansItAndShowsTheBannedTab)
{
    seedDevices();
    seedWaitingDevice();
    HomePage *home = openHome();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitForFullLoad());
    const int waiting = rowOf(home, QStringLiteral("192.168.88.30"));
    ASSERT_GE(waiting, 0);

    // false rejects: the device is banned, leaves the connected list, and the banned tab is
    // selected.
    runTask(home->runApproval(model(home)->clientAt(waiting), false));
    EXPECT_EQ(messages.last().text, text("deviceRejected"));
    EXPECT_EQ(messages.last().tone, AppNavigator::Error) << "a rejection is shown in red even when it worked";
    EXPECT_EQ(home->selectedTab(), HomePage::BannedTab);
    EXPECT_EQ(rowOf(home, QStringLiteral("192.168.88.30")), -1);
    ASSERT_TRUE(spinUntil([&] { return home->bannedBody() == HomePage::Rows; }));
}

TEST_F(HomePageTest, UnbanAsksFirstAndOnlyAYesLiftsTheBan)
{
    seedDevices();
    HomePage *home = openHome();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitForFullLoad());
    // The ban is made directly through the provider so that the banned tab has one row to unban.
    ASSERT_TRUE(runTask(clients().banClientFast(QStringLiteral("iPhone"), QStringLiteral("192.168.88.20"),
                                                QStringLiteral("F0:18:98:2C:7B:11"), std::nullopt)));
    home->selectTab(HomePage::BannedTab);
    // The test also waits for the ban operation to end, so the unban request does not overlap it.
    ASSERT_TRUE(spinUntil([&] { return home->bannedBody() == HomePage::Rows && !clients().userOperationInProgress(); }));
    const auto removals = [&] { return sent(QStringLiteral("/ip/firewall/raw/remove")); };

    // No: nothing is sent.
    home->requestUnban(0);
    ASSERT_TRUE(home->unbanDialogOpen());
    EXPECT_TRUE(home->unbanDialogText().contains(QStringLiteral("192.168.88.20")));
    home->answerUnban(false);
    EXPECT_FALSE(home->unbanDialogOpen());
    // A false result means no firewall raw remove was sent within 100 ms of answering no.
    EXPECT_FALSE(spinUntil([&] { return removals() > 0; }, 100ms));

    // Yes: the ban is lifted and the connected tab shows the device again.
    home->requestUnban(0);
    home->answerUnban(true);
    // The success message is shown for 3000 ms, and the connected tab is selected again.
    ASSERT_TRUE(spinUntil([&] { return !messages.isEmpty() && messages.last().text == text("deviceUnbannedSuccess"); }));
    EXPECT_EQ(messages.last().durationMs, 3000);
    EXPECT_EQ(home->selectedTab(), HomePage::ConnectedTab);
    EXPECT_GT(removals(), 0);
    EXPECT_GE(rowOf(home, QStringLiteral("192.168.88.20")), 0);
}

TEST_F(HomePageTest, BannedRowWithoutAnyAddressIgnoresItsUnbanButton)
{
    // The group has a rule id but no IP or MAC, so runUnban returns without opening the
    // confirmation.
    BannedGroup nameless;
    nameless.ruleIds = {QStringLiteral("*9")};
    HomePage *home = openHome();
    ASSERT_NE(home, nullptr);
    runTask(home->runUnban(nameless));
    EXPECT_FALSE(home->unbanDialogOpen());
}

// The detail screen hands back what happened to the device; a stand-in screen plays its part here.
TEST_F(HomePageTest, DetailScreenResultsSelectTheTabTheDeviceMovedTo)
{
    seedDevices();
    QVariantMap lastArguments;
    // The route records its arguments and returns a bare ScreenController, so the test closes it
    // with chosen results through navigator().pop.
    navigator().registerRoute(QStringLiteral("/device-detail"), [&](const QVariantMap &arguments) {
        lastArguments = arguments;
        return new ScreenController(navigator(), QUrl());
    });
    HomePage *home = openHome();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitForFullLoad());
    const ClientInfo device = model(home)->clientAt(rowOf(home, QStringLiteral("192.168.88.20")));

    Completion<> closed;
    // settleWith lets the open run while the test drives the navigator. Each completion settles
    // when runOpenDevice returns after the pop.
    settleWith(home->runOpenDevice(device), closed);
    ASSERT_TRUE(waitForRoute(QStringLiteral("/device-detail")));
    EXPECT_EQ(lastArguments.value(QStringLiteral("device")).toMap().value(QStringLiteral("ip_address")).toString(),
              QStringLiteral("192.168.88.20"));
    EXPECT_FALSE(lastArguments.value(QStringLiteral("isCurrentDevice")).toBool());
    // An "action" of "banned" selects the banned tab and shows the ban success message.
    navigator().pop(QVariantMap{{QStringLiteral("action"), QStringLiteral("banned")}});
    runTask(closed);
    EXPECT_EQ(home->selectedTab(), HomePage::BannedTab);
    EXPECT_EQ(messages.last().text, text("deviceBannedSuccess"));

    Completion<> closedAgain;
    settleWith(home->runOpenDevice(device), closedAgain);
    // A plain true result selects the connected tab.
    navigator().pop(true);
    runTask(closedAgain);
    EXPECT_EQ(home->selectedTab(), HomePage::ConnectedTab);

    // Closed by the user: nothing changes.
    home->selectTab(HomePage::BannedTab);
    Completion<> closedByUser;
    settleWith(home->runOpenDevice(device), closedByUser);
    // A pop with no result counts as closed by the user, so the selected tab stays BannedTab.
    navigator().pop();
    runTask(closedByUser);
    EXPECT_EQ(home->selectedTab(), HomePage::BannedTab);
}

TEST_F(HomePageTest, ScrollingNearTheEndShowsTheNextPage)
{
    for (int host = 10; host < 10 + ClientsProvider::pageSize * 2 + 5; ++host) {
        const QByteArray address = QStringLiteral("192.168.88.%1").arg(host).toLatin1();
        const QByteArray mac = QStringLiteral("02:00:00:00:00:%1").arg(host, 2, 16, QLatin1Char('0')).toLatin1();
        table(leasePath).insert(
            simRow({{"address", address.constData()}, {"mac-address", mac.constData()}, {"status", "bound"}, {"dynamic", "false"}}));
    }
    HomePage *home = openHome();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitForFullLoad());
    const int firstWindow = home->connectedDevices()->rowCount();
    ASSERT_LT(firstWindow, clients().displayClients().size());
    EXPECT_EQ(home->connectedFooter(),
              QString::number(firstWindow) + QStringLiteral(" / ") + QString::number(clients().displayClients().size()));

    // Far from the end: the window stays; near it: the next page comes.
    home->connectedListScrolled(0, 400, 2'000);
    EXPECT_EQ(home->connectedDevices()->rowCount(), firstWindow);
    home->connectedListScrolled(1'800, 400, 2'000);
    EXPECT_GT(home->connectedDevices()->rowCount(), firstWindow);
}

} // namespace
