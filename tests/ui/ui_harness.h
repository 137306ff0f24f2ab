#pragma once

// A window of the application on a real X server, with the application root on test services: the demo
// office network served by the simulator on a free loopback port (the application's API port is led to
// it), in-memory settings and keyring, a manual clock and a fixed host network. A test shows one screen's
// view in the window, drives it with real mouse and key events and takes screenshots; any QML warning fails
// the test.

#include "log_capture.h"
#include "main/my_app.h"
#include "manual_clock.h"
#include "memory_stores.h"
#include "network/network_info_service.h"
#include "platform/app_lifecycle.h"
#include "router_simulator.h"
#include "run_task.h"
#include "services/mikrotik_service_manager.h"
#include "settings/settings_service.h"
#include "utils/webview_environment.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

class ScreenController;

// A language and a theme the window is shown in.
struct Look {
    QString language;
    QString theme;
};

// How a look reads in a test's name and in failures.
inline void PrintTo(const Look &look, std::ostream *out)
{
    *out << look.language.toStdString() << ' ' << look.theme.toStdString();
}

// A parameterised test's name for its look ("falight").
inline std::string lookName(const ::testing::TestParamInfo<Look> &look)
{
    return look.param.language.toStdString() + look.param.theme.toStdString();
}

inline const QList<Look> everyLook{{QStringLiteral("fa"), QStringLiteral("light")},
                                   {QStringLiteral("fa"), QStringLiteral("dark")},
                                   {QStringLiteral("en"), QStringLiteral("light")},
                                   {QStringLiteral("en"), QStringLiteral("dark")}};

// The demo account the tests log in with.
inline const QString demoUser = QStringLiteral("demo");
inline const QString demoPassword = QStringLiteral("demo");

class UiTest : public ::testing::Test {
protected:
    UiTest();
    ~UiTest() override;
    void TearDown() override;

    // Shows `screen`'s view in the window (in place of the one shown), created with `{screen: screen}`, and
    // waits until the window is on the screen. Fails the test and returns null when the view cannot be made.
    QQuickItem *show(ScreenController *screen);
    // Destroys the view shown, if any.
    void closeView();

    // The first object named `name` in the window, its popups included; fails the test when there is none.
    QObject *object(const char *name);
    // The same, for a visual item.
    QQuickItem *item(const char *name);
    // Whether an object named `name` is in the window and visible.
    bool isVisible(const char *name);
    // Clicks the middle of `target` with the left button, as a user would.
    void click(QQuickItem *target);
    void click(const char *name) { click(item(name)); }
    // Drags with the left button from the middle of the window's bottom edge up to its middle, as a user reaching
    // for a sheet that might rise from there.
    void dragUpFromTheBottomEdge();
    // Types `text` into the item that has the keyboard focus; presses one key.
    void type(const QString &text);
    void press(Qt::Key key);

    // Runs the event loop (real time: rendering, loopback I/O) until `done` holds; false after `watchdog`.
    bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds watchdog = std::chrono::seconds(10));
    // Runs the event loop until the window has drawn a frame that shows what has changed.
    void waitForFrame();
    // Runs the event loop while loopback I/O goes on; where the application waits on its clock (a load's
    // steps, a screen's short pauses) the clock moves on a second at a time. Never for a time-out: the watchdog
    // is the limit.
    bool settle(const std::function<bool()> &done, int seconds = 20);
    // The controls the keyboard can reach in the window and its open popups that have no name a screen reader
    // can say: their object names (or, without one, their types).
    QStringList unnamedControls();
    // The name a screen reader says for the item named `name`.
    QString accessibleName(const char *name);
    // The texts shown in the window in a script the language does not use: Persian letters under English, Latin
    // letters under Persian. Texts that hold any of `names` (the router's names and addresses) do not count.
    QStringList textsInTheOtherScript(const QStringList &names = {});
    // What the router names in the client list: devices' names, addresses, MACs, network names and comments, the
    // router's identity, and the account.
    QStringList routerNames();
    // Whether the popup named `name` is open; whether it is there and not visible.
    bool popupOpened(const char *name);
    bool popupClosed(const char *name);

    // The language ("fa", "en") and theme ("light", "dark") of the whole application, stored as the settings
    // screen stores them, then applied to the root.
    void setLook(const QString &language, const QString &theme);
    // Saves the window as <build>/screenshots/<view>-<language>-<theme>.png.
    void screenshot(const QString &view);

    // Logs the manager in to the simulator as the log-in screen would (host from the settings, API port).
    void logIn();

    // The QML warnings printed so far.
    QStringList qmlWarnings() const { return _qmlWarnings; }

    ManualClock clock;
    RouterSimulator router;
    // Where the router listens when it is not `router` (a simulator in another process).
    std::optional<quint16> routerPort;
    LogCapture log;
    AppLifecycle lifecycle;
    std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
    SettingsService settings{preferences, credentials, clock};
    NetworkInfoService network;
    MikroTikServiceManager manager;
    std::unique_ptr<MyApp> app;
    std::unique_ptr<WebViewEnvironment> webEnvironment;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;

private:
    static void _messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    void _recordWarning(const QString &text);

    QPointer<QQuickItem> _view;
    QStringList _qmlWarnings;
    QtMessageHandler _previousHandler = nullptr;
    static inline UiTest *_current = nullptr;
};
