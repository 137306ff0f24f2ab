// The home tab in a real window on the demo network: live rates in the rows, the tabs, the lock and the unban
// confirmation, with screenshots in both languages and both themes.

#include "ui_harness.h"

#include "elements/client_live_traffic_badge.h"
#include "main/home_page.h"
#include "main/main_scaffold.h"
#include "navigation/app_navigator.h"
#include "providers/clients_provider.h"
#include "providers/connected_devices_model.h"

#include <QAbstractListModel>

using namespace std::chrono_literals;

namespace {

// Every live traffic badge under `root`.
QList<QQuickItem *> trafficBadges(QQuickItem *root)
{
    QList<QQuickItem *> found;
    const std::function<void(QQuickItem *)> search = [&](QQuickItem *item) {
        if (item->property("rxText").isValid() && item->property("reserveSlot").isValid() && item->isVisible()) {
            found.append(item);
        }
        for (QQuickItem *child : item->childItems()) {
            search(child);
        }
    };
    if (root) {
        search(root);
    }
    return found;
}

class HomeViewTest : public UiTest {
protected:
    void SetUp() override
    {
        // The demo devices move their bytes as the test's clock goes.
        router.setTrafficInterval(500ms);
        logIn();
    }

    ClientsProvider &clients() { return app->clientsProvider(); }

    HomePage *openHome()
    {
        auto *scaffold = open<MainScaffold>(QStringLiteral("/home"));
        view = show(scaffold);
        EXPECT_NE(view, nullptr);
        return qobject_cast<HomePage *>(scaffold->homePage());
    }

    template<typename Screen>
    Screen *open(const QString &route)
    {
        app->navigator()->replaceNamed(route);
        return qobject_cast<Screen *>(app->navigator()->currentScreen());
    }

    // Moves the manual clock a second at a time (the traffic loop's pace) until `done` holds.
    bool tickUntil(const std::function<bool()> &done, int seconds = 15)
    {
        for (int second = 0; second < seconds; ++second) {
            if (waitFor(done, 300ms)) {
                return true;
            }
            clock.advance(1'000ms);
        }
        return waitFor(done, 1s);
    }

    QQuickItem *view = nullptr;
};

TEST_F(HomeViewTest, RowsShowLiveRatesInEveryLook)
{
    for (const auto &[language, theme] : everyLook) {
        setLook(language, theme);
        HomePage *home = openHome();
        ASSERT_NE(home, nullptr);
        ASSERT_TRUE(tickUntil([&] { return home->connectedBody() == HomePage::Rows && home->headerReady(); }))
            << "body " << home->connectedBody() << ", header ready " << home->headerReady() << ", loading "
            << clients().isLoading();
        EXPECT_TRUE(isVisible("connectionHeader"));
        EXPECT_TRUE(isVisible("lockToggle"));

        // The rows on screen are measured: every badge there moves from the placeholder to numbers (or dashes,
        // for a device the router has no counter for), and the demo devices move bytes.
        const auto onScreen = [&] {
            QList<QQuickItem *> badges;
            for (QQuickItem *badge : trafficBadges(view)) {
                const double top = badge->mapToItem(view, QPointF(0, 0)).y();
                if (top >= 0 && top + badge->height() <= view->height()) {
                    badges.append(badge);
                }
            }
            return badges;
        };
        ASSERT_TRUE(tickUntil([&] {
            const QList<QQuickItem *> badges = onScreen();
            return badges.size() >= 3 && std::all_of(badges.begin(), badges.end(), [](QQuickItem *badge) {
                       return badge->property("look").toInt() == ClientLiveTrafficBadgeState::Rates;
                   }) && std::any_of(badges.begin(), badges.end(), [](QQuickItem *badge) {
                       return badge->property("rxText").toString().endsWith(QStringLiteral("bps"))
                              && badge->property("rxText").toString() != QStringLiteral("0 bps");
                   });
        })) << "the badges on screen do not all show rates";
        EXPECT_FALSE(clients().trafficViewportIps().isEmpty());
        EXPECT_LE(clients().trafficViewportIps().size(), 20) << "only the rows on screen and their neighbours";
        waitForFrame();
        screenshot(QStringLiteral("home"));
        // Every control has a name to say, and every text is in the chosen language.
        EXPECT_EQ(unnamedControls(), QStringList()) << language.toStdString();
        EXPECT_EQ(textsInTheOtherScript(routerNames()), QStringList()) << language.toStdString();
    }
}

TEST_F(HomeViewTest, TabsLockAndUnbanByClicking)
{
    setLook(QStringLiteral("en"), QStringLiteral("light"));
    HomePage *home = openHome();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(tickUntil([&] { return home->connectedBody() == HomePage::Rows && home->lockEnabled(); }));

    // The lock: red and "active" once on.
    click("lockToggle");
    ASSERT_TRUE(tickUntil([&] { return home->locked() && !home->lockBusy(); }));
    waitForFrame();
    screenshot(QStringLiteral("home-locked"));
    click("lockToggle");
    ASSERT_TRUE(tickUntil([&] { return !home->locked() && !home->lockBusy(); }));

    // A device banned elsewhere shows in the banned tab; its unban button asks first.
    QAbstractListModel *devices = home->connectedDevices();
    const QString ip = devices->index(devices->rowCount() - 1).data(ConnectedDevicesModel::IpAddressRole).toString();
    const QString mac = devices->index(devices->rowCount() - 1).data(ConnectedDevicesModel::MacAddressRole).toString();
    ASSERT_FALSE(ip.isEmpty());
    ASSERT_TRUE(runTask(clients().banClientFast(std::nullopt, ip, mac, std::nullopt)));
    ASSERT_TRUE(tickUntil([&] { return !clients().userOperationInProgress(); }));
    click("bannedTab");
    EXPECT_EQ(home->selectedTab(), HomePage::BannedTab);
    ASSERT_TRUE(tickUntil([&] { return home->bannedBody() == HomePage::Rows && isVisible("unbanButton"); }));
    waitForFrame();
    screenshot(QStringLiteral("home-banned"));

    click("unbanButton");
    ASSERT_TRUE(waitFor([&] { return home->unbanDialogOpen() && isVisible("unbanConfirm"); }));
    waitForFrame();
    screenshot(QStringLiteral("home-unban-dialog"));
    click("unbanConfirm");
    ASSERT_TRUE(tickUntil([&] { return home->selectedTab() == HomePage::ConnectedTab && !clients().userOperationInProgress(); }));
    EXPECT_TRUE(waitFor([&] { return !isVisible("unbanDialog"); }));
}

TEST_F(HomeViewTest, KeyboardMovesBetweenRowsAndOpensOne)
{
    setLook(QStringLiteral("fa"), QStringLiteral("light"));
    HomePage *home = openHome();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(tickUntil([&] { return home->connectedBody() == HomePage::Rows; }));
    QQuickItem *list = item("connectedList");
    list->forceActiveFocus();
    ASSERT_TRUE(settle([&] { return !clients().isLoading(); }));
    const int before = list->property("currentIndex").toInt();
    press(Qt::Key_Down);
    EXPECT_EQ(list->property("currentIndex").toInt(), before + 1);
    waitForFrame();
    screenshot(QStringLiteral("home-keyboard"));
    press(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return app->navigator()->currentRoute() == QStringLiteral("/device-detail"); }));
}

} // namespace
