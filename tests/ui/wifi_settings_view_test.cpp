// The Wi-Fi settings views in a real window against the demo office network (two radios on the default
// profile): the form, a typed change saved to the router and the success view, the error panel, the error
// dialog and the placeholder, in both languages and both themes.

#include "ui_harness.h"

#include "navigation/app_navigator.h"
#include "providers/clients_provider.h"
#include "screens/app_settings_screen.h"
#include "screens/wifi_native_settings_screen.h"
#include "screens/wifi_settings_router.h"
#include "services/mikrotik/router_wifi_settings.h"
#include "sim_router.h"
#include "sim_table.h"
#include "utils/app_localizations.h"

#include <QSignalSpy>
#include <QTest>

class WifiSettingsViewTest : public UiTest {
protected:
    AppNavigator &navigator() { return *app->navigator(); }

    // The Wi-Fi route over the login screen, as the settings tab opens it.
    WifiSettingsRouterScreen *openRoute()
    {
        navigator().replaceNamed(QStringLiteral("/login"));
        navigator().pushNamed(QStringLiteral("/wifi-settings"));
        auto *route = qobject_cast<WifiSettingsRouterScreen *>(navigator().currentScreen());
        EXPECT_NE(route, nullptr);
        return route;
    }

    // Logged in, the router's information read: the route shows the form once its reading has ended.
    WifiNativeSettingsScreen *showForm()
    {
        logIn();
        runTask(app->clientsProvider().loadRouterInfo());
        WifiSettingsRouterScreen *route = openRoute();
        if (!route || !show(route)) {
            return nullptr;
        }
        WifiNativeSettingsScreen *form = route->nativeScreen();
        EXPECT_NE(form, nullptr);
        if (form) {
            EXPECT_TRUE(waitFor([form] { return !form->isLoading(); }));
            waitForFrame();
        }
        return form;
    }

    // Loopback I/O runs and, where the application waits on its clock, the clock moves on in small steps.
    bool settle(const std::function<bool()> &done)
    {
        for (int step = 0; step < 50; ++step) {
            if (waitFor(done, std::chrono::milliseconds(200))) {
                return true;
            }
            clock.advance(Milliseconds(100));
        }
        return done();
    }

    // Replaces the text of the field that has the keyboard focus.
    void retype(const QString &text)
    {
        QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
        press(Qt::Key_Backspace);
        type(text);
    }

    bool popupOpened(const char *name)
    {
        QObject *popup = object(name);
        return popup && popup->property("opened").toBool();
    }
};

TEST_F(WifiSettingsViewTest, TheFormInEveryLook)
{
    WifiNativeSettingsScreen *form = showForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(isVisible("wifiForm"));
    EXPECT_TRUE(isVisible("interfaceChoice")) << "the demo router has two radios";
    EXPECT_FALSE(isVisible("sharedProfileWarning"));
    EXPECT_EQ(item("networkNameField")->property("text").toString(), QStringLiteral("Office-WiFi"));
    QQuickItem *message = item("transientMessage");
    for (const auto &[language, theme] : everyLook) {
        setLook(language, theme);
        screenshot(QStringLiteral("wifi-form"));
        EXPECT_EQ(unnamedControls(), QStringList()) << language.toStdString();
        EXPECT_EQ(textsInTheOtherScript(routerNames() << form->interfaceName() << form->networkName()), QStringList())
            << language.toStdString();
        // Saving with nothing changed is a neutral notice, not a success.
        click("wifiSaveButton");
        ASSERT_TRUE(waitFor([message] { return message->opacity() == 1.0; }));
        EXPECT_EQ(message->property("tone").toInt(), AppNavigator::Neutral);
        EXPECT_EQ(accessibleName("transientMessage"), AppLocalizations(language).text(QStringLiteral("wifiNoChange")));
        screenshot(QStringLiteral("wifi-no-change"));
        clock.advance(std::chrono::milliseconds(WifiNativeSettingsScreen::noChangeMessageMs));
        ASSERT_TRUE(waitFor([message] { return !message->isVisible(); }));
    }

    // A key typed in shows the warning of the shared profile, and the eye shows the key.
    click("wifiPasswordField");
    type(QStringLiteral("abc"));
    EXPECT_EQ(form->password(), QStringLiteral("abc"));
    waitForFrame();
    EXPECT_TRUE(isVisible("sharedProfileWarning"));
    EXPECT_EQ(item("wifiPasswordField")->property("echoMode").toInt(), 2); // TextInput.Password
    click("wifiPasswordEye");
    EXPECT_FALSE(form->obscurePassword());
    EXPECT_EQ(item("wifiPasswordField")->property("echoMode").toInt(), 0); // TextInput.Normal
    click("wifiSaveButton");
    waitForFrame();
    EXPECT_TRUE(isVisible("wifiPasswordError"));
    for (const auto &[language, theme] : everyLook) {
        setLook(language, theme);
        screenshot(QStringLiteral("wifi-form-checked"));
        // The field's message follows the language.
        EXPECT_EQ(textsInTheOtherScript(routerNames() << form->interfaceName() << form->networkName()
                                                      << form->password()),
                  QStringList())
            << language.toStdString();
    }
    EXPECT_FALSE(router.received().isEmpty());
    EXPECT_FALSE(router.receivedCommands().contains(QStringLiteral("/system/script/add")));
}

TEST_F(WifiSettingsViewTest, ATypedChangeIsSavedAndShownOnTheSuccessView)
{
    setLook(QStringLiteral("fa"), QStringLiteral("light"));
    WifiNativeSettingsScreen *form = showForm();
    ASSERT_NE(form, nullptr);

    click("networkNameField");
    retype(QStringLiteral("Office-Next"));
    click("wifiPasswordField");
    type(QStringLiteral("NewKey-2026"));
    click("hideSsidSwitch");
    EXPECT_TRUE(form->isHidden());
    click("wifiSaveButton");
    ASSERT_TRUE(settle([form] { return form->hasSaveResult() || form->errorDialogOpen(); }));
    ASSERT_TRUE(form->hasSaveResult()) << form->errorDialogMessage().toStdString();
    waitForFrame();

    EXPECT_TRUE(isVisible("wifiSuccessView"));
    EXPECT_EQ(item("savedNetworkName")->property("text").toString(), QStringLiteral("Office-Next"));
    EXPECT_EQ(item("savedPassword")->property("text").toString(), QStringLiteral("Ne•••••••••"));
    EXPECT_EQ(item("savedVisibility")->property("text").toString(), QStringLiteral("مخفی"));
    const SimTable &radios = *router.router().table(QStringLiteral("/interface/wireless"));
    EXPECT_EQ(*radios.itemNamed("wlan1")->find("ssid"), QByteArray("Office-Next"));
    for (const auto &[language, theme] : everyLook) {
        setLook(language, theme);
        screenshot(QStringLiteral("wifi-saved"));
    }

    QSignalSpy exit(&lifecycle, &AppLifecycle::exitRequested);
    click("wifiCloseAppButton");
    EXPECT_EQ(exit.count(), 1);
    click("wifiBackButton");
    EXPECT_EQ(navigator().currentRoute(), QStringLiteral("/login"));
}

TEST_F(WifiSettingsViewTest, TheErrorDialogAndTheErrorPanelWithItsReconnection)
{
    WifiNativeSettingsScreen *form = showForm();
    ASSERT_NE(form, nullptr);
    runTask(settings.saveCredentials(demoUser, demoPassword));

    // The log-in ends under the form: the save says why in a dialog, and the form stays.
    manager.disconnect();
    click("networkNameField");
    type(QStringLiteral("-2"));
    click("wifiSaveButton");
    ASSERT_TRUE(waitFor([this] { return popupOpened("wifiErrorDialog"); }));
    EXPECT_EQ(item("wifiErrorDialogText")->property("text").toString(), form->errorDialogMessage());
    for (const auto &[language, theme] : everyLook) {
        setLook(language, theme);
        screenshot(QStringLiteral("wifi-error-dialog"));
    }
    click("wifiErrorDialogClose");
    ASSERT_TRUE(waitFor([this] { return !object("wifiErrorDialog")->property("visible").toBool(); }));
    EXPECT_FALSE(form->errorDialogOpen());
    EXPECT_TRUE(isVisible("wifiForm"));

    // A reading without the log-in shows the error panel, whose reconnection brings the form back.
    runTask(form->loadWifiSettings());
    waitForFrame();
    EXPECT_TRUE(isVisible("wifiErrorPanel"));
    EXPECT_TRUE(isVisible("wifiReconnectButton"));
    for (const auto &[language, theme] : everyLook) {
        setLook(language, theme);
        screenshot(QStringLiteral("wifi-error-panel"));
    }
    click("wifiReconnectButton");
    ASSERT_TRUE(settle([form] { return !form->isReconnecting() && !form->isLoading(); }));
    EXPECT_TRUE(manager.isConnected());
    waitForFrame();
    EXPECT_TRUE(isVisible("wifiForm"));
}

TEST_F(WifiSettingsViewTest, TheWaitingPlaceholderGivesUp)
{
    WifiSettingsRouterScreen *route = openRoute();
    ASSERT_NE(route, nullptr);
    ASSERT_NE(show(route), nullptr);
    EXPECT_TRUE(isVisible("wifiPlaceholder"));
    EXPECT_FALSE(isVisible("placeholderClose"));
    clock.advance(Milliseconds(10'000));
    waitForFrame();
    EXPECT_TRUE(isVisible("placeholderError"));
    for (const auto &[language, theme] : everyLook) {
        setLook(language, theme);
        screenshot(QStringLiteral("wifi-placeholder"));
    }
    click("placeholderClose");
    EXPECT_EQ(navigator().currentRoute(), QStringLiteral("/login"));
}

TEST_F(WifiSettingsViewTest, TheSettingsTabsWifiRowOpensTheRoute)
{
    navigator().replaceNamed(QStringLiteral("/login"));
    auto *tab = new AppSettingsScreen(navigator(), {settings, manager, app->clientsProvider()});
    tab->start();
    runTask(tab->loaded());
    ASSERT_NE(show(tab), nullptr);
    ASSERT_TRUE(isVisible("wifiRow"));
    click("wifiRow");
    EXPECT_EQ(navigator().routeStack(), (QStringList{QStringLiteral("/login"), QStringLiteral("/wifi-settings")}));
}
