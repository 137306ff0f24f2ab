// The device screen's view on the demo office network in a real window: its rows and sections in every look,
// the speed sheet typed into and saved, a rename typed and confirmed with Enter, the ban confirmation, and the
// live traffic chart drawn from the device's recent rates.

#include "ui_harness.h"

#include "navigation/app_navigator.h"
#include "providers/clients_provider.h"
#include "screens/device_detail_screen.h"
#include "sim_router.h"
#include "sim_table.h"
#include "utils/current_device_policy.h"

#include <QTest>

namespace {

const QString manager9 = QStringLiteral("192.168.88.9"); // "کامپیوتر مدیر", a static lease
const QString ownPc = QStringLiteral("192.168.88.254");  // the PC of the harness
const QString leasePath = QStringLiteral("/ip/dhcp-server/lease");

class DeviceDetailViewTest : public UiTest {
protected:
    void SetUp() override
    {
        router.setTrafficInterval(Milliseconds(1'000));
        app->navigator()->registerRoute(QStringLiteral("/below"), [this](const QVariantMap &) {
            return new ScreenController(*app->navigator(), QUrl());
        });
        logIn();
        runTask(clients().initialize());
        ASSERT_TRUE(settle([this] { return clients().statusEnrichmentDone(); }));
        app->navigator()->replaceNamed(QStringLiteral("/below"));
    }

    ClientsProvider &clients() { return app->clientsProvider(); }

    void setLeaseLimit(const QString &ip, const QString &limit)
    {
        SimTable &leases = *router.router().table(leasePath);
        for (const SimItem &lease : leases.items()) {
            if (simPropertyOf(lease, "address") == ip.toUtf8()) {
                const quint32 id = lease.id;
                leases.setProperty(id, QStringLiteral("rate-limit"), limit);
                return;
            }
        }
        ADD_FAILURE() << "no lease for " << ip.toStdString();
    }

    ClientInfo device(const QString &ip)
    {
        const ClientInfo *found = CurrentDevicePolicy::findClientByIp(clients().clients(), ip);
        EXPECT_NE(found, nullptr) << "no device " << ip.toStdString();
        return found ? *found : ClientInfo{};
    }

    // The screen of `ip` as the home screen opens it, shown in the window once its limit is read.
    DeviceDetailScreen *openDevice(const QString &ip, bool isCurrentDevice = false, bool isBanned = false)
    {
        app->navigator()->push(QStringLiteral("/device-detail"),
                               {{QStringLiteral("device"), device(ip).toMap().toVariantMap()},
                                {QStringLiteral("isCurrentDevice"), isCurrentDevice},
                                {QStringLiteral("isBanned"), isBanned}});
        auto *screen = qobject_cast<DeviceDetailScreen *>(app->navigator()->currentScreen());
        EXPECT_NE(screen, nullptr);
        if (!screen || !show(screen)) {
            return nullptr;
        }
        runTask(screen->ready());
        if (!isBanned) {
            // The first read of the limit, half a second (two for the PC) after the start.
            const QString reading = QStringLiteral("🔧 [LOAD_SPEED] در حال بارگذاری سرعت برای IP: ") + ip;
            EXPECT_TRUE(settle([&] { return log.lines().contains(reading) && !screen->isSpeedLoading(); }));
        }
        return screen;
    }

    // A few minutes of the device's traffic, a display tick a second.
    void runTraffic(DeviceDetailScreen *screen, int seconds)
    {
        for (int second = 0; second < seconds; ++second) {
            clock.advance(Milliseconds(1'000));
            waitFor([] { return false; }, std::chrono::milliseconds(15));
        }
        EXPECT_TRUE(waitFor([&] { return screen->trafficHistory().size() > 10; }))
            << screen->trafficHistory().size() << " points";
    }

    void closeAll()
    {
        closeView();
        while (app->navigator()->canPop()) {
            app->navigator()->pop();
        }
        log.clear();
    }
};

} // namespace

TEST_F(DeviceDetailViewTest, EveryLookWithTheLimitTheTrafficChartAndTheOperations)
{
    setLeaseLimit(manager9, QStringLiteral("10M/5M"));
    for (const auto &[language, theme] : everyLook) {
        setLook(language, theme);
        DeviceDetailScreen *screen = openDevice(manager9);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->speedLimit(), QStringLiteral("10M/5M"));
        EXPECT_TRUE(isVisible("speedRow"));
        EXPECT_TRUE(isVisible("nameEditor"));
        EXPECT_TRUE(isVisible("liveTrafficRow"));
        EXPECT_TRUE(isVisible("trafficChart"));
        EXPECT_TRUE(isVisible("removeSpeedButton"));
        EXPECT_TRUE(isVisible("banButton"));
        EXPECT_FALSE(isVisible("unbanButton"));
        EXPECT_FALSE(isVisible("currentDeviceBadge"));
        runTraffic(screen, 90);
        EXPECT_FALSE(item("trafficPeakCaption")->property("text").toString().isEmpty());
        screenshot(QStringLiteral("device-detail"));
        // The rest of the page: the name editor and the operations.
        QQuickItem *scroller = item("detailScroller");
        scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
        screenshot(QStringLiteral("device-detail-end"));
        EXPECT_EQ(unnamedControls(), QStringList()) << language.toStdString();
        EXPECT_EQ(textsInTheOtherScript(routerNames()), QStringList())
            << language.toStdString();
        closeAll();
    }
}

TEST_F(DeviceDetailViewTest, TheCurrentDeviceAndABannedDevice)
{
    for (const auto &[language, theme] : {everyLook[0], everyLook[3]}) {
        setLook(language, theme);
        ASSERT_NE(openDevice(ownPc, true), nullptr);
        EXPECT_TRUE(isVisible("currentDeviceBadge"));
        EXPECT_FALSE(isVisible("banButton"));
        screenshot(QStringLiteral("device-detail-current"));
        closeAll();

        ASSERT_NE(openDevice(manager9, false, true), nullptr);
        EXPECT_TRUE(isVisible("bannedNotice"));
        EXPECT_TRUE(isVisible("unbanButton"));
        EXPECT_FALSE(isVisible("speedRow"));
        EXPECT_FALSE(isVisible("nameEditor"));
        EXPECT_FALSE(isVisible("liveTrafficRow"));
        EXPECT_FALSE(isVisible("setSpeedButton"));
        screenshot(QStringLiteral("device-detail-banned"));
        closeAll();
    }
}

TEST_F(DeviceDetailViewTest, TheSpeedSheetIsTypedIntoCheckedAndSaved)
{
    setLook(QStringLiteral("fa"), QStringLiteral("light"));
    DeviceDetailScreen *screen = openDevice(manager9);
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->speedLimit(), QString());

    click("setSpeedButton");
    ASSERT_TRUE(waitFor([this] { return popupOpened("speedDialog"); }));
    EXPECT_FALSE(isVisible("sheetRemoveButton"));
    // Every control of the sheet has a name of its own to say: the unit selectors name their rate.
    EXPECT_EQ(unnamedControls(), QStringList());
    EXPECT_EQ(accessibleName("uploadUnit"), QStringLiteral("آپلود — واحد"));
    EXPECT_EQ(accessibleName("downloadUnit"), QStringLiteral("دانلود — واحد"));
    click("uploadNumber");
    type(QStringLiteral("0"));
    click("downloadNumber");
    type(QStringLiteral("2.5"));
    click("sheetSaveButton");
    EXPECT_TRUE(waitFor([&] { return screen->sheetUploadError() == QStringLiteral("عدد معتبر وارد کنید"); }));
    EXPECT_EQ(screen->sheetDownloadError(), QString());
    EXPECT_TRUE(screen->speedSheetOpen());
    // The sheet, its titles, units and messages in every look, each in its own language.
    for (const auto &[language, theme] : everyLook) {
        setLook(language, theme);
        screenshot(QStringLiteral("device-detail-speed-sheet"));
        EXPECT_TRUE(screen->speedSheetOpen());
        EXPECT_EQ(unnamedControls(), QStringList()) << language.toStdString();
        EXPECT_EQ(textsInTheOtherScript(routerNames()), QStringList()) << language.toStdString();
    }
    setLook(QStringLiteral("fa"), QStringLiteral("light"));

    click("uploadNumber");
    press(Qt::Key_Backspace);
    type(QStringLiteral("12"));
    click("sheetSaveButton");
    ASSERT_TRUE(waitFor([this] { return popupClosed("speedDialog"); }));
    ASSERT_TRUE(settle([&] { return screen->speedLimit() == QLatin1String("12M/2.5M") && !screen->isBusy(); }));
    EXPECT_TRUE(waitFor([this] { return isVisible("speedRow") && isVisible("removeSpeedButton"); }));

    // Opened again, it starts from the new limit and offers the removal.
    click("setSpeedButton");
    ASSERT_TRUE(waitFor([this] { return popupOpened("speedDialog"); }));
    EXPECT_EQ(item("uploadNumber")->property("text").toString(), QStringLiteral("12"));
    EXPECT_EQ(item("downloadNumber")->property("text").toString(), QStringLiteral("2.5"));
    EXPECT_TRUE(isVisible("sheetRemoveButton"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([this] { return popupClosed("speedDialog"); }));
    EXPECT_FALSE(screen->speedSheetOpen());
    EXPECT_EQ(screen->speedLimit(), QStringLiteral("12M/2.5M"));
}

TEST_F(DeviceDetailViewTest, ARenameIsTypedAndSavedWithEnter)
{
    setLook(QStringLiteral("en"), QStringLiteral("light"));
    DeviceDetailScreen *screen = openDevice(manager9);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(item("nameField")->property("text").toString(), QStringLiteral("کامپیوتر مدیر"));

    click("nameField");
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("Reception"));
    EXPECT_EQ(screen->nameText(), QStringLiteral("Reception"));
    press(Qt::Key_Return);
    ASSERT_TRUE(
        settle([&] { return screen->displayName().contains(QStringLiteral("Reception")) && !screen->isNameSaving(); }));
    EXPECT_EQ(item("deviceTitle")->property("text").toString(), screen->displayName());
    EXPECT_EQ(item("nameField")->property("cursorPosition").toInt(), screen->displayName().size());
    screenshot(QStringLiteral("device-detail-renamed"));
}

TEST_F(DeviceDetailViewTest, TheBanAsksFirstAndCancelKeepsTheDevice)
{
    for (const auto &[language, theme] : {everyLook[1], everyLook[2]}) {
        setLook(language, theme);
        DeviceDetailScreen *screen = openDevice(manager9);
        ASSERT_NE(screen, nullptr);
        click("banButton");
        ASSERT_TRUE(waitFor([this] { return popupOpened("banDialog"); }));
        screenshot(QStringLiteral("device-detail-ban-dialog"));
        click("banCancel");
        ASSERT_TRUE(waitFor([this] { return popupClosed("banDialog"); }));
        EXPECT_FALSE(screen->banDialogOpen());
        EXPECT_EQ(app->navigator()->currentScreen(), screen);
        closeAll();
    }
}

TEST_F(DeviceDetailViewTest, ANarrowWindowStacksTheEditorAndUsesTheBottomSheet)
{
    for (const auto &[language, theme] : {everyLook[0], everyLook[3]}) {
        setLook(language, theme);
        window->resize(480, 720);
        DeviceDetailScreen *screen = openDevice(manager9);
        ASSERT_NE(screen, nullptr);
        EXPECT_TRUE(waitFor([this] { return item("saveNameButton")->width() > 400; }))
            << "the save button is not stacked";
        // The sheet opens from its button only, never from a drag at the window's edge.
        dragUpFromTheBottomEdge();
        waitFor([] { return false; }, std::chrono::milliseconds(400)); // time for any opening to run
        EXPECT_FALSE(object("speedDrawer")->property("visible").toBool());
        EXPECT_EQ(object("speedDrawer")->property("position").toReal(), 0.0);
        EXPECT_FALSE(screen->speedSheetOpen());
        click("setSpeedButton");
        ASSERT_TRUE(waitFor([this] { return popupOpened("speedDrawer"); }));
        EXPECT_FALSE(popupOpened("speedDialog"));
        screenshot(QStringLiteral("device-detail-narrow-sheet"));
        screen->cancelSpeedSheet();
        ASSERT_TRUE(waitFor([this] { return popupClosed("speedDrawer"); }));
        closeAll();
        window->resize(1280, 720);
    }
}
