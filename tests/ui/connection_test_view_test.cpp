// The connection test view in a real window against the demo office network: the field checks, a typed
// test log-in, the client test's dialog, in both languages and both themes.

#include "ui_harness.h"

#include "navigation/app_navigator.h"
#include "screens/connection_test_screen.h"
#include "utils/app_texts.h"

class ConnectionTestViewTest : public UiTest {
protected:
    ConnectionTestScreen *showTest()
    {
        app->navigator()->replaceNamed(QStringLiteral("/test"));
        auto *screen = qobject_cast<ConnectionTestScreen *>(app->navigator()->currentScreen());
        EXPECT_NE(screen, nullptr);
        if (screen && !show(screen)) {
            return nullptr;
        }
        return screen;
    }

    // Screenshots in every look; in each language every control has a name and every text is in it.
    void screenshotsInEveryLook(const QString &view)
    {
        for (const char *language : {"fa", "en"}) {
            for (const char *theme : {"light", "dark"}) {
                setLook(QString::fromLatin1(language), QString::fromLatin1(theme));
                screenshot(view);
            }
            EXPECT_EQ(unnamedControls(), QStringList()) << view.toStdString() << ' ' << language;
            // (The names: the account, the default account shown as a hint, the address and the port.)
            EXPECT_EQ(textsInTheOtherScript({demoUser, QStringLiteral("admin"), QStringLiteral("127.0.0.1"),
                                             QStringLiteral("2752")}),
                      QStringList())
                << view.toStdString() << ' ' << language;
        }
    }
};

TEST_F(ConnectionTestViewTest, ChecksTheFieldsThenTestsTheTypedAccount)
{
    ConnectionTestScreen *screen = showTest();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(isVisible("clientTestButton"));
    EXPECT_FALSE(isVisible("resultBox"));
    screenshotsInEveryLook(QStringLiteral("connection-test"));

    // No password, a port out of range: the messages show and nothing is sent.
    click("portField");
    press(Qt::Key_End);
    type(QStringLiteral("99"));
    EXPECT_EQ(screen->port(), QStringLiteral("275299"));
    click("connectionTestButton");
    waitForFrame();
    EXPECT_TRUE(isVisible("portError"));
    EXPECT_TRUE(isVisible("passwordError"));
    EXPECT_FALSE(isVisible("addressError"));
    EXPECT_TRUE(router.receivedCommands().isEmpty());
    screenshotsInEveryLook(QStringLiteral("connection-test-checked"));

    // The demo account, typed in; the view's fields lead the address to the simulator.
    click("portField");
    press(Qt::Key_End);
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    click("usernameField");
    press(Qt::Key_End);
    for (int i = 0; i < 5; ++i) {
        press(Qt::Key_Backspace);
    }
    type(demoUser);
    click("passwordField");
    type(demoPassword);
    click("sslCheckBox");
    EXPECT_TRUE(screen->useSsl());
    click("sslCheckBox");
    EXPECT_FALSE(screen->useSsl());
    click("passwordField");
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([screen] { return screen->connectionResult().has_value(); }));
    EXPECT_TRUE(screen->connectionSucceeded()) << screen->resultMessage().toStdString();
    waitForFrame();
    EXPECT_TRUE(isVisible("resultBox"));
    EXPECT_TRUE(isVisible("clientTestButton"));
    screenshotsInEveryLook(QStringLiteral("connection-test-connected"));

    click("clientTestButton");
    ASSERT_TRUE(waitFor([this] { return object("clientTestDialog")->property("opened").toBool(); }));
    EXPECT_TRUE(item("clientTestText")
                    ->property("text")
                    .toString()
                    .startsWith(app->texts().value(QStringLiteral("connTestClientCount")).toString()));
    screenshotsInEveryLook(QStringLiteral("connection-test-clients"));
    click("clientTestClose");
    ASSERT_TRUE(waitFor([this] { return !object("clientTestDialog")->property("visible").toBool(); }));
    EXPECT_FALSE(screen->resultDialogOpen());

    // A wrong password: the failure box, and the client test goes.
    click("passwordField");
    type(QStringLiteral("x"));
    click("connectionTestButton");
    ASSERT_TRUE(waitFor([screen] { return screen->connectionResult() == std::optional<bool>(false); }));
    waitForFrame();
    EXPECT_FALSE(isVisible("clientTestButton"));
    EXPECT_TRUE(isVisible("resultBox"));
    screenshotsInEveryLook(QStringLiteral("connection-test-failed"));
}
