// The start, login, main and settings views with their controllers in a real window: real clicks and keys,
// the effects on the controllers and the services, and screenshots in both languages and both themes.

#include "ui_harness.h"

#include "main/main_scaffold.h"
#include "main/splash_screen.h"
#include "navigation/app_navigator.h"
#include "providers/clients_provider.h"
#include "screens/app_settings_screen.h"
#include "screens/login_screen.h"
#include "utils/app_localizations.h"
#include "utils/app_texts.h"
#include "utils/app_theme.h"

#include <QAbstractListModel>

namespace {

// Builds a fresh English localization on each call and looks `key` up in it, so a test can compare
// what the window shows with the English text whatever language the application is in at that
// moment.
QString englishText(const char *key)
{
    return AppLocalizations(u"en").text(QString::fromLatin1(key));
}

// The first item under `root` (itself included) whose class is `className`.
QQuickItem *findByClass(QQuickItem *root, const char *className)
{
    // A null root, for example a view that could not be made, gives null rather than a crash.
    if (!root) {
        return nullptr;
    }
    // inherits() goes by the meta-object class names, so a subclass of `className` also matches;
    // the check comes before the children, so the search is depth-first and pre-order.
    if (root->inherits(className)) {
        return root;
    }
    // Children are taken in childItems() order, and the first match in the first subtree wins, so
    // when a view holds several items of the class, the one found is the earliest in that order.
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findByClass(child, className)) {
            return found;
        }
    }
    return nullptr;
}

// The row of a choice sheet whose choice has `key`.
QQuickItem *choiceRow(QObject *sheet, const QString &key)
{
    // A std::function is needed because a lambda cannot name itself; capturing it by reference
    // lets the lambda recurse, and it is only called while `search` is in scope.
    const std::function<QQuickItem *(QQuickItem *)> search = [&](QQuickItem *root) -> QQuickItem * {
        if (!root) {
            return nullptr;
        }
        // A row is recognised by its delegate's `modelData`, read as a map whose "key" entry
        // equals `key`; items without that property give an invalid variant and are skipped.
        const QVariant choice = root->property("modelData");
        if (choice.isValid() && choice.toMap().value(QStringLiteral("key")).toString() == key) {
            return root;
        }
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = search(child)) {
                return found;
            }
        }
        return nullptr;
    };
    // The search starts at the popup's content item, because a popup's own object is not a
    // QQuickItem and its rows sit under that content item.
    QQuickItem *row = sheet ? search(sheet->property("contentItem").value<QQuickItem *>()) : nullptr;
    // A missing row fails the test without stopping it, and null is still returned to the caller.
    if (!row) {
        ADD_FAILURE() << "no choice " << key.toStdString() << " in the sheet";
    }
    return row;
}

} // namespace

class ViewTest : public UiTest {
protected:
    // The navigator is owned by `app`; every ViewTest helper routes through it, so `app` must
    // exist before any of them runs.
    AppNavigator &navigator() { return *app->navigator(); }

    // The log-in screen, opened and shown; null (and the test failed) when its view cannot be made.
    LoginScreen *showLogin()
    {
        // A null result means `open` has already recorded the failure, so the helper returns
        // without adding one of its own.
        auto *login = open<LoginScreen>(QStringLiteral("/login"));
        if (!login) {
            return nullptr;
        }
        // The screen's opening task is run to completion before the view is made, so the view
        // binds to a screen that has finished preparing itself.
        runTask(login->opened());
        return show(login) ? login : nullptr;
    }

    // Sends the log-in form with Enter from the password field and waits for the home screen.
    ::testing::AssertionResult submitAndReachHome(LoginScreen *login)
    {
        // Clicking the password field gives it the keyboard focus, so that Enter submits the form
        // from there as a user's key would.
        click("passwordField");
        press(Qt::Key_Return);
        // settle() rather than waitFor() is used because the log-in goes through the simulator
        // over loopback and may wait on the manual clock.
        if (settle([this] { return navigator().currentRoute() == QLatin1String("/home"); })) {
            return ::testing::AssertionSuccess();
        }
        // On failure, the message carries the route still shown and the screen's own error, which
        // tells a rejected log-in apart from one that never finished.
        return ::testing::AssertionFailure() << "still on " << navigator().currentRoute().toStdString()
                                             << "; error: " << login->errorMessage().toStdString();
    }

    // The screen of `route`, made by the application's own route table.
    template<typename Screen>
    Screen *open(const QString &route)
    {
        // replaceNamed() goes through the application's own route table, so the screen is built
        // with the same dependencies the application would give it.
        navigator().replaceNamed(route);
        auto *screen = qobject_cast<Screen *>(navigator().currentScreen());
        // EXPECT rather than ASSERT keeps the test running; a screen of another type gives null
        // from qobject_cast, which callers check.
        EXPECT_NE(screen, nullptr) << route.toStdString();
        return screen;
    }

    // Loopback I/O runs; where the application waits on its clock (steps of a progressive load), the clock
    // moves on a second at a time. Never for a time-out: the watchdog is the limit.
    bool settle(const std::function<bool()> &done, int seconds = 20)
    {
        // Each round waits up to 200 ms of real time for `done` and then moves the clock one
        // second. With the default of 20 that makes 100 rounds: up to about 20 s of real waiting
        // and 100 s of clock time.
        for (int step = 0; step < seconds * 5; ++step) {
            if (waitFor(done, std::chrono::milliseconds(200))) {
                return true;
            }
            clock.advance(Milliseconds(1000));
        }
        // After the last round `done` is checked once more, so a condition met by the final clock
        // step still counts.
        return done();
    }

    bool popupOpened(const char *name)
    {
        // object() fails the test when there is no such popup, and `popup &&` then gives false
        // instead of dereferencing null.
        QObject *popup = object(name);
        // `opened` is read instead of `visible`, because a popup is visible as soon as it starts
        // to open, while `opened` becomes true only once its enter transition has finished.
        return popup && popup->property("opened").toBool();
    }
    bool popupClosed(const char *name)
    {
        QObject *popup = object(name);
        // `visible` turns false only once the exit transition is over, so this holds only after
        // the popup has fully closed.
        return popup && !popup->property("visible").toBool();
    }
};

// ---- The start screen ----

using SplashViewTest = ViewTest;

TEST_F(SplashViewTest, ShowsTheLogoThenMovesOnToTheLoginScreen)
{
    // Only the Persian language is shown, once in each theme; each pass replaces the view and
    // takes its own screenshot.
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        setLook(QStringLiteral("fa"), theme);
        auto *splash = open<SplashScreen>(QStringLiteral("/"));
        QQuickItem *view = show(splash);
        ASSERT_NE(view, nullptr);
        // The logo is taken to be the first Image item in the view.
        QQuickItem *logo = findByClass(view, "QQuickImage");
        ASSERT_NE(logo, nullptr);
        // An Image status of 1 is Image.Ready; the failure message prints the source, so a wrong
        // resource path shows in the output.
        EXPECT_EQ(logo->property("status").toInt(), 1) << "the logo did not load: "
                                                       << logo->property("source").toString().toStdString();
        screenshot(QStringLiteral("splash"));
    }
    // Nothing saved: after its moment the start screen hands over to the login screen.
    clock.advance(SplashScreen::startDelay);
    // With no saved credentials the start screen goes to /login once its delay has passed on the
    // manual clock; waitFor only lets the event loop deliver it.
    EXPECT_TRUE(waitFor([this] { return navigator().currentRoute() == QLatin1String("/login"); }))
        << navigator().currentRoute().toStdString();
}

// ---- The login screen ----

using LoginViewTest = ViewTest;

TEST_F(LoginViewTest, EmptyFormInEveryLook)
{
    for (const Look &look : everyLook) {
        setLook(look.language, look.theme);
        LoginScreen *login = showLogin();
        ASSERT_NE(login, nullptr);
        // The user name field must have the active focus as soon as the view is shown, with no
        // click first.
        EXPECT_TRUE(item("usernameField")->hasActiveFocus()) << "the user name field should take the keys first";
        EXPECT_FALSE(isVisible("errorBox"));
        EXPECT_TRUE(isVisible("loginButton"));
        screenshot(QStringLiteral("login"));
        EXPECT_EQ(unnamedControls(), QStringList()) << look.language.toStdString();
        EXPECT_EQ(textsInTheOtherScript(), QStringList()) << look.language.toStdString();
        // The fields' icons at the start of the reading direction, the eye at its end.
        const bool rightToLeft = look.language == QLatin1String("fa");
        // The middle of the target's top edge is mapped into the field's coordinates and compared
        // with half the field's width. For example, in a field 300 wide, a middle at x = 280 is
        // past 150 and counts as the right edge.
        const auto side = [this](const char *name, const char *field) {
            QQuickItem *target = item(name);
            QQuickItem *in = item(field);
            const double middle = target->mapToItem(in, QPointF(target->width() / 2, 0)).x();
            return middle > in->width() / 2 ? Qt::RightEdge : Qt::LeftEdge;
        };
        // Persian reads right to left, so the start of the reading direction is the right edge
        // there and the end is the left.
        const Qt::Edge start = rightToLeft ? Qt::RightEdge : Qt::LeftEdge;
        const Qt::Edge end = rightToLeft ? Qt::LeftEdge : Qt::RightEdge;
        EXPECT_EQ(side("usernameIcon", "usernameField"), start) << look.language.toStdString();
        EXPECT_EQ(side("loginPasswordIcon", "passwordField"), start) << look.language.toStdString();
        EXPECT_EQ(side("loginPasswordEye", "passwordField"), end) << look.language.toStdString();
    }
}

// The window's short messages come one after another: a time-out's notice, then the failure right after it,
// each seen for its own time.
TEST_F(LoginViewTest, TwoMessagesInARowAreBothShownInTurn)
{
    LoginScreen *login = showLogin();
    ASSERT_NE(login, nullptr);
    // Both messages are queued at once, each asked to stay 3000 ms; the test then checks that the
    // second waits for the first.
    navigator().showMessage(QStringLiteral("timed out"), AppNavigator::Warning, 3'000);
    navigator().showMessage(QStringLiteral("failed"), AppNavigator::Error, 3'000);
    QQuickItem *message = item("transientMessage");
    const auto showing = [&](const char *text) {
        return message->isVisible() && accessibleName("transientMessage") == QLatin1String(text);
    };
    // Waiting for full opacity makes sure the first message has finished appearing before the
    // clock moves it on.
    ASSERT_TRUE(waitFor([&] { return showing("timed out") && message->opacity() == 1.0; }));
    EXPECT_EQ(message->property("tone").toInt(), AppNavigator::Warning);
    screenshot(QStringLiteral("message-first"));
    // Moving the clock by the first message's 3000 ms starts its exit; it must keep its own words
    // while it fades, and not take the next one's.
    clock.advance(std::chrono::milliseconds(3'000));
    // It fades out with its words on it; then the next one comes.
    EXPECT_EQ(accessibleName("transientMessage"), QStringLiteral("timed out"));
    // Only after the gap between messages does the second one appear, with the error tone.
    clock.advance(TransientMessages::gap);
    ASSERT_TRUE(waitFor([&] { return showing("failed"); }));
    EXPECT_EQ(message->property("tone").toInt(), AppNavigator::Error);
    clock.advance(std::chrono::milliseconds(3'000));
    EXPECT_TRUE(waitFor([&] { return !message->isVisible(); }));
}

TEST_F(LoginViewTest, TypedCredentialsLogInAndRememberThem)
{
    LoginScreen *login = showLogin();
    ASSERT_NE(login, nullptr);
    // The host is read from the settings before anything is typed; it must be the loopback gateway
    // of the fixed host network the harness sets up.
    EXPECT_EQ(runTask(settings.getHost()), QStringLiteral("127.0.0.1")) << "the host comes from the gateway";

    click("usernameField");
    type(demoUser);
    // Tab must move the focus from the user name to the password, so typing goes on without a
    // click.
    press(Qt::Key_Tab);
    EXPECT_TRUE(item("passwordField")->hasActiveFocus()) << "Tab leads from the user name to the password";
    type(demoPassword);
    EXPECT_EQ(login->username(), demoUser);
    EXPECT_EQ(login->password(), demoPassword);
    // Clicking the row toggles remember-me on; the credentials are then saved only if the log-in
    // succeeds.
    click("rememberRow");
    EXPECT_TRUE(login->rememberMe());
    ASSERT_TRUE(submitAndReachHome(login));
    EXPECT_TRUE(manager.isConnected());
    const std::optional<SavedCredentials> saved = runTask(settings.getSavedCredentials());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->username, demoUser);
}

// A credential store that fails after the router has taken the log-in: the user is in, with an orange warning
// that the log-in could not be remembered, in the window's language.
class LoginNotRememberedViewTest : public ViewTest, public ::testing::WithParamInterface<Look> {};

TEST_P(LoginNotRememberedViewTest, TheUserIsInAndWarned)
{
    setLook(GetParam().language, GetParam().theme);
    LoginScreen *login = showLogin();
    ASSERT_NE(login, nullptr);
    click("usernameField");
    type(demoUser);
    press(Qt::Key_Tab);
    type(demoPassword);
    click("rememberRow");
    // The store is made to fail only after the form is filled and just before sending it, so the
    // router accepts the log-in and only the save afterwards fails.
    credentials->fail = true;
    ASSERT_TRUE(submitAndReachHome(login));
    EXPECT_TRUE(manager.isConnected());
    // The home screen's view is shown, so the message raised after the log-in is seen in the new
    // view's window.
    ASSERT_NE(show(navigator().currentScreen()), nullptr);
    QQuickItem *message = item("transientMessage");
    ASSERT_TRUE(waitFor([message] { return message->opacity() == 1.0; }));
    EXPECT_EQ(message->property("tone").toInt(), AppNavigator::Warning);
    // startsWith() is used because the message may carry more text after the localized notice.
    EXPECT_TRUE(accessibleName("transientMessage")
                    .startsWith(AppLocalizations(GetParam().language).text(QStringLiteral("loginNotRemembered"))))
        << accessibleName("transientMessage").toStdString();
    screenshot(QStringLiteral("login-not-remembered"));
}

// The test runs in Persian dark and English light, the two looks taken from `everyLook` by index.
INSTANTIATE_TEST_SUITE_P(Looks, LoginNotRememberedViewTest, ::testing::Values(everyLook[1], everyLook[2]), lookName);

class LoginErrorViewTest : public ViewTest, public ::testing::WithParamInterface<Look> {};

TEST_P(LoginErrorViewTest, ErrorsShowUnderTheFieldsAndInTheErrorBox)
{
    {
        setLook(GetParam().language, GetParam().theme);
        LoginScreen *login = showLogin();
        ASSERT_NE(login, nullptr);
        // The simulator's record is cleared, so the check for an empty form sees only what that
        // click sent.
        router.clearReceived();

        // Nothing typed: the fields say what is missing and nothing is sent.
        click("loginButton");
        // The field errors come from checks made before sending; the empty list of received
        // requests shows that nothing reached the router.
        EXPECT_TRUE(waitFor([login] { return !login->usernameError().isEmpty(); }));
        EXPECT_FALSE(login->passwordError().isEmpty());
        EXPECT_TRUE(router.received().isEmpty());

        click("usernameField");
        type(demoUser);
        press(Qt::Key_Tab);
        type(QStringLiteral("not-the-password"));
        press(Qt::Key_Return);
        // A wrong password goes to the router and comes back as the screen's error, so this waits
        // with settle().
        ASSERT_TRUE(settle([login] { return !login->errorMessage().isEmpty(); }));
        EXPECT_TRUE(login->usernameError().isEmpty());
        EXPECT_TRUE(waitFor([this] { return isVisible("errorBox"); }));
        // The error box's text is taken to be in its first Label, which must match the screen's
        // error word for word.
        QQuickItem *errorLabel = findByClass(item("errorBox"), "QQuickLabel");
        ASSERT_NE(errorLabel, nullptr);
        EXPECT_EQ(errorLabel->property("text").toString(), login->errorMessage());
        EXPECT_EQ(navigator().currentRoute(), QStringLiteral("/login"));
        EXPECT_FALSE(manager.isConnected());
        screenshot(QStringLiteral("login-error"));
    }
}

// These two looks, Persian light and English dark, are the other two of the four used for the
// not-remembered test.
INSTANTIATE_TEST_SUITE_P(Looks, LoginErrorViewTest, ::testing::Values(everyLook[0], everyLook[3]), lookName);

// ---- The main window ----

class MainScaffoldViewTest : public ViewTest {
protected:
    // Every test of this fixture starts logged in, so the home screen has a session to load from.
    void SetUp() override { logIn(); }
};

TEST_F(MainScaffoldViewTest, HomeTabListsTheDemoNetworkInEveryLook)
{
    for (const Look &look : everyLook) {
        setLook(look.language, look.theme);
        auto *scaffold = open<MainScaffold>(QStringLiteral("/home"));
        QQuickItem *view = show(scaffold);
        ASSERT_NE(view, nullptr);
        auto *devices = scaffold->homePage()->property("connectedDevices").value<QAbstractListModel *>();
        ASSERT_NE(devices, nullptr);
        QQuickItem *list = findByClass(view, "QQuickListView");
        ASSERT_NE(list, nullptr);
        // The test requires at least 20 devices and waits until the list view's count equals the
        // model's rows, so the screenshot is taken with every row in place and not part way
        // through a progressive load.
        ASSERT_TRUE(settle([&] { return devices->rowCount() >= 20 && list->property("count").toInt() == devices->rowCount(); }))
            << devices->rowCount() << " devices, " << list->property("count").toInt() << " rows shown";
        EXPECT_TRUE(isVisible("bottomBar"));
        EXPECT_EQ(scaffold->currentIndex(), MainScaffold::HomeTab);
        screenshot(QStringLiteral("main"));
    }
}

TEST_F(MainScaffoldViewTest, BottomBarSwitchesBetweenHomeAndSettings)
{
    auto *scaffold = open<MainScaffold>(QStringLiteral("/home"));
    ASSERT_NE(show(scaffold), nullptr);
    EXPECT_FALSE(isVisible("languageRow"));

    // Tab buttons are found by index: `tab2` is the settings tab and `tab0` is the home tab.
    click("tab2");
    EXPECT_EQ(scaffold->currentIndex(), MainScaffold::SettingsTab);
    EXPECT_TRUE(waitFor([this] { return isVisible("languageRow"); })) << "the settings page is not shown";
    screenshot(QStringLiteral("main-settings-tab"));

    click("tab0");
    EXPECT_EQ(scaffold->currentIndex(), MainScaffold::HomeTab);
    EXPECT_TRUE(waitFor([this] { return !isVisible("languageRow"); }));
}

// ---- The settings screen ----

class AppSettingsViewTest : public ViewTest {
protected:
    AppSettingsScreen *openSettings()
    {
        // The screen is built directly with the settings, the manager and the application's
        // clients provider, rather than through a route.
        auto *screen = new AppSettingsScreen(navigator(), {settings, manager, app->clientsProvider()});
        screen->start();
        // The screen's load is run to completion, so the rows show stored values before the view
        // is made.
        runTask(screen->loaded());
        return screen;
    }
};

TEST_F(AppSettingsViewTest, EveryLook)
{
    for (const Look &look : everyLook) {
        setLook(look.language, look.theme);
        ASSERT_NE(show(openSettings()), nullptr);
        // The language row's subtitle must be the application's own text for the current language:
        // "english" under English, "persian" otherwise.
        EXPECT_EQ(item("languageRow")->property("subtitle").toString(),
                  app->texts().value(look.language == QLatin1String("en") ? QStringLiteral("english")
                                                                          : QStringLiteral("persian"))
                      .toString());
        screenshot(QStringLiteral("settings"));
        EXPECT_EQ(unnamedControls(), QStringList()) << look.language.toStdString();
        // The router's names and addresses are passed, so texts that merely contain them are not
        // counted as the wrong script.
        EXPECT_EQ(textsInTheOtherScript(routerNames()), QStringList()) << look.language.toStdString();
    }
}

TEST_F(AppSettingsViewTest, LanguageSheetSwitchesTheWholeApplicationToEnglish)
{
    setLook(QStringLiteral("fa"), QStringLiteral("light"));
    ASSERT_NE(show(openSettings()), nullptr);
    // This checks that the application starts out not in English, so the assertions after the
    // switch really test a change.
    ASSERT_NE(app->texts().value(QStringLiteral("login")).toString(), englishText("login"));

    click("languageRow");
    ASSERT_TRUE(waitFor([this] { return popupOpened("languageSheet"); })) << "the language sheet did not open";
    screenshot(QStringLiteral("settings-language-sheet"));

    click(choiceRow(object("languageSheet"), QStringLiteral("en")));
    // The switch must reach the whole application: the stored setting, the reading direction and
    // the texts of other screens, not only the sheet.
    ASSERT_TRUE(waitFor([this] { return app->languageCode() == QLatin1String("en"); }));
    EXPECT_EQ(runTask(settings.getLanguage()), QStringLiteral("en"));
    EXPECT_FALSE(app->isRightToLeft());
    EXPECT_EQ(app->texts().value(QStringLiteral("login")).toString(), englishText("login"));
    EXPECT_EQ(app->texts().value(QStringLiteral("settings")).toString(), englishText("settings"));
    EXPECT_EQ(item("languageRow")->property("subtitle").toString(), englishText("english"));
    EXPECT_TRUE(waitFor([this] { return popupClosed("languageSheet"); }));
    screenshot(QStringLiteral("settings-after-language-switch"));
}

TEST_F(AppSettingsViewTest, ThemeSheetSwitchesToDark)
{
    setLook(QStringLiteral("fa"), QStringLiteral("light"));
    ASSERT_NE(show(openSettings()), nullptr);

    click("themeRow");
    ASSERT_TRUE(waitFor([this] { return popupOpened("themeSheet"); })) << "the theme sheet did not open";
    screenshot(QStringLiteral("settings-theme-sheet"));

    click(choiceRow(object("themeSheet"), QStringLiteral("dark")));
    ASSERT_TRUE(waitFor([this] { return app->theme().isDark(); }));
    EXPECT_EQ(runTask(settings.getThemeModeEnum()), ThemeMode::Dark);
    // The colours move to the dark ones (every binding to the theme, pages included): half way through, the
    // window is between the two.
    const QColor light = AppTheme::buildTheme(false).pageBackground;
    const QColor dark = AppTheme::buildTheme(true).pageBackground;
    // Halfway through the transition on the manual clock, the window colour must match neither the
    // light nor the dark background, which shows a gradual change rather than a jump.
    clock.advance(AppTheme::transition / 2);
    waitForFrame();
    EXPECT_NE(window->color(), light);
    EXPECT_NE(window->color(), dark);
    // The remaining half plus one more step lets the last step of the animation run, so the colour
    // can reach the dark value exactly.
    clock.advance(AppTheme::transition / 2 + AppTheme::transitionStep);
    EXPECT_TRUE(waitFor([this, dark] { return window->color() == dark; })) << "the window did not follow the dark theme";
    EXPECT_TRUE(waitFor([this] { return popupClosed("themeSheet"); }));
}

TEST_F(AppSettingsViewTest, LogoutAsksFirstAndCancelOrEscapeKeepTheSession)
{
    // This fixture does not log in, so the test does it here; otherwise logging out would have no
    // session to end.
    logIn();
    auto *screen = openSettings();
    ASSERT_NE(show(screen), nullptr);

    click("logoutRow");
    ASSERT_TRUE(waitFor([this] { return popupOpened("logoutDialog"); })) << "the log-out dialog did not open";
    screenshot(QStringLiteral("settings-logout-dialog"));
    // Cancel, Escape and confirm are tried in turn, the dialog being opened again for each; only
    // confirm may end the session.
    click("logoutCancel");
    EXPECT_TRUE(waitFor([this] { return popupClosed("logoutDialog"); }));
    EXPECT_FALSE(screen->logoutDialogOpen());

    click("logoutRow");
    ASSERT_TRUE(waitFor([this] { return popupOpened("logoutDialog"); }));
    press(Qt::Key_Escape);
    EXPECT_TRUE(waitFor([this] { return popupClosed("logoutDialog"); }));
    EXPECT_FALSE(screen->logoutDialogOpen());
    EXPECT_TRUE(manager.isConnected());

    click("logoutRow");
    ASSERT_TRUE(waitFor([this] { return popupOpened("logoutDialog"); }));
    click("logoutConfirm");
    // The log-out goes to the simulator, so the test uses settle() until the navigator is back on
    // /login.
    EXPECT_TRUE(settle([this] { return navigator().currentRoute() == QLatin1String("/login"); }));
    EXPECT_FALSE(manager.isConnected());
}

// ---- Known problems of the views, each shown on its own until it is fixed ----
