/*
 * The fixture behind the UI tests: it builds a simulated router loaded with the demo network and a
 * demo account, an application wired to it through fake platform pieces, a QML engine and a test
 * window. Tests then show a screen's view, find items by object name, click, type, wait on the
 * manual clock, switch language and theme, and save screenshots. The constructor makes these in
 * order and TearDown takes them down in a fixed order: view, window and engine first, then the
 * application, the router link and the clock's waiting steps. QML warnings arrive through both the
 * engine's signal and a process-wide message handler, which reaches the live fixture through
 * `_current`. Any recorded warning fails the test at TearDown.
 */
#include "ui_harness.h"

#include "core/app_error.h"
#include "elements/icon_provider.h"
#include "navigation/app_navigator.h"
#include "navigation/screen_controller.h"
#include "providers/clients_provider.h"
#include "network/wifi_gateway_query.h"
#include "platform/network_interfaces.h"
#include "platform/process_runner.h"
#include "services/mikrotik/client_discovery.h"
#include "services/mikrotik/routeros_client_v2.h"
#include "sim_router.h"
#include "sim_scenario.h"
#include "utils/app_theme.h"

#include <QAccessible>
#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <cstdio>

namespace {

// The PC: one wired address on the office network.
class OfficePcInterfaces : public NetworkInterfaces {
public:
    // Loopback plus one wired address on 192.168.88.x.
    QList<InterfaceAddress> addresses() const override
    {
        return {{QStringLiteral("lo"), QStringLiteral("127.0.0.1"), true, true},
                {QStringLiteral("eth0"), QStringLiteral("192.168.88.254"), true, false}};
    }
};

// The gateway the PC reports: the loopback address the simulator listens on.
class LoopbackGateway : public WifiGatewayQuery {
public:
    // Always the loopback address, whatever the network, so the application looks for its router
    // where the simulator runs.
    QCoro::Task<std::optional<QString>> wifiGatewayIp() override { co_return QStringLiteral("127.0.0.1"); }
};

// No external program runs in a UI test.
class NoPrograms : public ProcessRunner {
public:
    using ProcessRunner::ProcessRunner;

protected:
    // Any attempt to run a program throws AppError naming it, so the awaiting task fails instead
    // of reaching the host. The unreachable co_return is what makes this body a coroutine.
    QCoro::Task<QString> execute(QString program, QStringList) override
    {
        throw AppError(QStringLiteral("no external programs in UI tests: ") + program);
        co_return QString();
    }
};

// The route source reads a path that does not exist, so no real routing table of the machine
// running the tests can leak in.
NetworkInfoService::Platform officePlatform(Clock &clock)
{
    return {std::make_shared<NoPrograms>(clock), std::make_shared<OfficePcInterfaces>(),
            std::make_shared<LoopbackGateway>(), NetworkInfoService::RouteSource::linuxProcNetRoute,
            QStringLiteral("/nonexistent/route")};
}

// Depth-first search by object name over both visual children and QObject children; `seen` stops
// an object reachable both ways from being visited twice, and the walk stops at the first match.
// `found` must be null on entry or nothing is searched.
void collect(QObject *root, const QString &name, QSet<QObject *> &seen, QObject *&found)
{
    if (!root || found || seen.contains(root)) {
        return;
    }
    seen.insert(root);
    if (root->objectName() == name) {
        found = root;
        return;
    }
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *child : item->childItems()) {
            collect(child, name, seen, found);
        }
    }
    for (QObject *child : root->children()) {
        collect(child, name, seen, found);
    }
}

} // namespace

// The connection factory rewrites whatever host and port the application asks for: `routerPort`,
// when set, takes the place of the simulator's own port.
UiTest::UiTest()
    : network(officePlatform(clock), clock)
    , manager(settings, clock, lifecycle,
              // The application always asks for the API port at the gateway; the simulator listens elsewhere.
              [this](MikroTikConnection params) {
                  params.host = QStringLiteral("127.0.0.1");
                  params.port = routerPort.value_or(router.port());
                  return RouterOSClientV2::create(params, clock);
              },
              HostNetwork{[this]() { return network.getDeviceIPv4Address(); }, std::make_shared<OfficePcInterfaces>()})
{
    // Set before the handler is installed, so the first forwarded message already finds the
    // fixture.
    _current = this;
    _previousHandler = qInstallMessageHandler(&UiTest::_messageHandler);

    router.setClock(clock);
    // The scenario and the account are in place before listen(), so no connection sees a router
    // without them.
    loadSimScenarioFile(router.router(), QStringLiteral("demo-network"));
    router.router().addAccount({demoUser,
                                demoPassword,
                                {QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("api"),
                                 QStringLiteral("test"), QStringLiteral("policy"), QStringLiteral("sensitive")}});
    router.listen();

    app = std::make_unique<MyApp>(MyApp::Services{settings, network, manager, lifecycle, clock});
    // Registered globally for code that reaches the application through MyApp rather than through
    // the fixture; the destructor clears it.
    MyApp::setInstance(app.get());
    webEnvironment = std::make_unique<WebViewEnvironment>(nullptr);
    WebViewEnvironment::setInstance(webEnvironment.get());

    engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Called only after the qrc import path is added, so it is handed the engine's full import
    // list.
    webEnvironment->ensure(engine->importPathList());
    engine->addImageProvider(QStringLiteral("icons"), new IconProvider);
    // Warnings come here once, not also through the message handler.
    engine->setOutputWarningsToStandardError(false);
    QObject::connect(engine.get(), &QQmlEngine::warnings, engine.get(), [this](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings) {
            _recordWarning(warning.toString());
        }
    });

    QQmlComponent host(engine.get(), QUrl(QStringLiteral("qrc:/ui-tests/TestWindow.qml")));
    // A failure here is recorded, not thrown; helpers such as show() and object() check `window`
    // before using it.
    window.reset(qobject_cast<QQuickWindow *>(host.create()));
    if (!window) {
        ADD_FAILURE() << "the test window could not be made: " << host.errorString().toStdString();
    }
}

// Undoes the global registrations and restores the handler that was there before, the reverse of
// the constructor.
UiTest::~UiTest()
{
    MyApp::setInstance(nullptr);
    WebViewEnvironment::setInstance(nullptr);
    qInstallMessageHandler(_previousHandler);
    _current = nullptr;
}

// The view and window must go before the engine that created them; flushing deferred deletes first
// lets QML objects queued for deletion die while their engine still exists.
void UiTest::TearDown()
{
    closeView();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    engine.reset();
    EXPECT_EQ(_qmlWarnings, QStringList()) << "QML printed warnings";
    // Screens go before the services they use; then every waiting step wakes and ends (see the integration
    // fixtures).
    app.reset();
    manager.disconnect();
    // Moving the clock a full minute wakes every step waiting on a timer, then up to 500 ms of
    // real time is given for the simulator's connections to close.
    clock.advance(Milliseconds(60'000));
    spinUntil([this] { return router.openConnections() == 0; }, std::chrono::milliseconds(500));
    ManualClock::drain();
    webEnvironment.reset();
}

// Warnings and worse from the qml, js, qt.qml* or qt.quick* categories, or naming a .qml file, are
// recorded and not passed on; for example a warning in category "qt.quick.layouts" is recorded.
// Everything else goes to the previous handler, or to stderr when there is none.
void UiTest::_messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (_current && type != QtDebugMsg && type != QtInfoMsg) {
        const QLatin1String category(context.category ? context.category : "");
        if (category == QLatin1String("qml") || category == QLatin1String("js")
            || category.startsWith(QLatin1String("qt.qml")) || category.startsWith(QLatin1String("qt.quick"))
            || message.contains(QLatin1String(".qml:"))) {
            _current->_recordWarning(message);
            return;
        }
    }
    if (_current && _current->_previousHandler) {
        _current->_previousHandler(type, context, message);
    } else {
        fprintf(stderr, "%s\n", qPrintable(message));
    }
}

// Printed at once as well, so the log shows where the warning happened; the list itself is only
// checked in TearDown.
void UiTest::_recordWarning(const QString &text)
{
    _qmlWarnings.append(text);
    fprintf(stderr, "QML WARNING: %s\n", qPrintable(text));
}

// Replaces the current view: the screen's QML component is created with the screen as its `screen`
// property, attached to the navigator, anchored into the window's content item, and focused. The
// window is shown and exposed only on first use.
QQuickItem *UiTest::show(ScreenController *screen)
{
    closeView();
    if (!window || !screen) {
        ADD_FAILURE() << "no window or no screen";
        return nullptr;
    }
    QQmlComponent component(engine.get(), screen->view());
    QObject *object = component.createWithInitialProperties(
        {{QStringLiteral("screen"), QVariant::fromValue(static_cast<QObject *>(screen))}}, engine->rootContext());
    auto *view = qobject_cast<QQuickItem *>(object);
    if (!view) {
        ADD_FAILURE() << "the view " << screen->view().toString().toStdString()
                      << " could not be made: " << component.errorString().toStdString();
        // The component made something that is not an item; it is deleted here because nothing
        // else holds it.
        delete object;
        return nullptr;
    }
    // C++ ownership keeps the JavaScript garbage collector from deleting the view; closeView()
    // deletes it instead.
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    screen->navigator().attachView(screen, view);
    _view = view;
    if (!window->isVisible()) {
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The view fills the window's content area, as a page of the application's stack does: under the window's
    // own items (its short messages), not over them.
    auto *content = window->property("contentItem").value<QQuickItem *>();
    view->setParentItem(content);
    // anchors.fill is a QML grouped property with no C++ setter, so it is written through
    // QQmlProperty in the view's own context.
    QQmlProperty(view, QStringLiteral("anchors.fill"), qmlContext(view)).write(QVariant::fromValue(content));
    EXPECT_EQ(view->size(), window->contentItem()->size());
    window->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    view->forceActiveFocus();
    waitForFrame();
    return view;
}

// Unparenting first takes the view out of the scene before it is deleted.
void UiTest::closeView()
{
    if (_view) {
        _view->setParentItem(nullptr);
        delete _view.data();
    }
    // A screen that has gone is deleted once its view is (deferred).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Searches the content item first, then the whole window for objects outside it; the shared `seen`
// set keeps the second pass from walking what the first already saw. A missing name is a test
// failure.
QObject *UiTest::object(const char *name)
{
    QObject *found = nullptr;
    QSet<QObject *> seen;
    if (window) {
        collect(window->contentItem(), QString::fromLatin1(name), seen, found);
        if (!found) {
            collect(window.get(), QString::fromLatin1(name), seen, found);
        }
    }
    if (!found) {
        ADD_FAILURE() << "nothing named " << name << " in the window";
    }
    return found;
}

// Null with a failure when nothing has the name; a separate failure when the object is found but
// is not an item.
QQuickItem *UiTest::item(const char *name)
{
    QObject *found = object(name);
    auto *result = qobject_cast<QQuickItem *>(found);
    if (found && !result) {
        ADD_FAILURE() << name << " is not an item";
    }
    return result;
}

// Unlike object(), this searches only the content item and records no failure: a missing item
// simply counts as not visible.
bool UiTest::isVisible(const char *name)
{
    QObject *found = nullptr;
    QSet<QObject *> seen;
    if (window) {
        collect(window->contentItem(), QString::fromLatin1(name), seen, found);
    }
    auto *target = qobject_cast<QQuickItem *>(found);
    return target && target->isVisible();
}

// Clicks the centre of the target in scene coordinates. A hidden target is flagged but still
// clicked, so the check and the click are reported separately.
void UiTest::click(QQuickItem *target)
{
    if (!target) {
        ADD_FAILURE() << "nothing to click";
        return;
    }
    EXPECT_TRUE(target->isVisible()) << target->objectName().toStdString() << " is not visible";
    const QPointF middle = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, middle.toPoint());
}

namespace {
// Every visible item under `item`, itself first.
void forEachVisibleItem(QQuickItem *item, const std::function<void(QQuickItem *)> &visit)
{
    // An invisible item hides its whole subtree, so the walk does not descend below it.
    if (!item || !item->isVisible()) {
        return;
    }
    visit(item);
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        forEachVisibleItem(child, visit);
    }
}
} // namespace

// Flags each visible, enabled, tab-focusable item whose accessible name is blank, reported by
// object name or, without one, by class name.
QStringList UiTest::unnamedControls()
{
    QStringList unnamed;
    forEachVisibleItem(window->contentItem(), [&unnamed](QQuickItem *item) {
        if (!item->activeFocusOnTab() || !item->isEnabled()) {
            return;
        }
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item);
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty()) {
            unnamed.append(item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                        : item->objectName());
        }
    });
    return unnamed;
}

QString UiTest::accessibleName(const char *name)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item(name));
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// In English any Arabic-script character flags a text; in any other language any Latin one does.
// Password-style fields (echoMode not 0) and non-string texts are skipped, and the given names are
// removed first.
QStringList UiTest::textsInTheOtherScript(const QStringList &names)
{
    const bool english = app->languageCode() == QLatin1String("en");
    const auto otherScript = [english](QChar c) {
        const QChar::Script script = c.script();
        return english ? script == QChar::Script_Arabic : script == QChar::Script_Latin;
    };
    QStringList found;
    forEachVisibleItem(window->contentItem(), [&](QQuickItem *item) {
        const QVariant textProperty = item->property("text");
        if (!textProperty.isValid() || textProperty.typeId() != QMetaType::QString ||
            item->property("echoMode").toInt() != 0) {
            return;
        }
        QString text = textProperty.toString();
        for (const QString &name : names) {
            if (!name.isEmpty()) {
                text.remove(name);
            }
        }
        // Terms that Persian writes in Latin letters too.
        static const QStringList terms{
            QStringLiteral("CAPsMAN"), QStringLiteral("MikroTik"), QStringLiteral("RouterOS"), QStringLiteral("SSID"),
            QStringLiteral("SSL"),     QStringLiteral("MAC"),      QStringLiteral("IPv4"),     QStringLiteral("IPv6"),
            QStringLiteral("IP"),      QStringLiteral("Mbps"),     QStringLiteral("Kbps"),     QStringLiteral("bps"),
            QStringLiteral("dBm"),
            QStringLiteral("WiFi"),    QStringLiteral("Wi-Fi"),    QStringLiteral("Wifi"),    QStringLiteral("URL"),      QStringLiteral("DHCP"),
            QStringLiteral("PPP"),     QStringLiteral("Tornvale")};
        if (!english) {
            // Order matters: "IPv4" comes before "IP", otherwise "v4" would be left behind as
            // Latin.
            for (const QString &term : terms) {
                text.remove(term);
            }
            // Rates as the router writes them: "10M", "2.5K".
            static const QRegularExpression rate(QStringLiteral("\\d+(?:\\.\\d+)?[kKMG]\\b"));
            // Matches "10M" and "2.5K" but not "2.5Kb", where the letter is not at a word
            // boundary. A Persian text reading "سرعت 10M" therefore ends with no Latin letters.
            text.remove(rate);
        }
        if (std::any_of(text.cbegin(), text.cend(), otherScript)) {
            found.append(textProperty.toString());
        }
    });
    return found;
}

// Names that may appear in any language: every trimmed, non-empty name, address or comment from
// clients, banned groups and the router identity, plus "demo".
QStringList UiTest::routerNames()
{
    QStringList names;
    const auto add = [&names](const std::optional<QString> &text) {
        if (text && !text->trimmed().isEmpty()) {
            names.append(text->trimmed());
        }
    };
    for (const ClientInfo &client : app->clientsProvider().clients()) {
        for (const auto &text : {client.hostName, client.name, client.ipAddress, client.macAddress, client.ssid,
                                 client.server, client.interface}) {
            add(text);
        }
        add(client.rawData.value(QStringLiteral("comment")).toString());
        add(client.rawData.value(QStringLiteral("host-name")).toString());
    }
    for (const BannedGroup &group : app->clientsProvider().bannedClients()) {
        add(group.address);
        add(group.macAddress);
        add(group.hostName);
        add(group.comment);
    }
    if (const std::optional<OrderedMap> &info = app->clientsProvider().routerInfo()) {
        add(info->value(QStringLiteral("identity")).toString());
    }
    add(QStringLiteral("demo"));
    // The longest first, so that a name is not cut by a shorter one inside it.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return names;
}

// Presses 2 px above the bottom edge and moves up in 24 px steps, 16 ms apart, until at or above
// the middle. In an 800 px window it starts at 798 and releases at 390, after 17 steps.
void UiTest::dragUpFromTheBottomEdge()
{
    const int x = window->width() / 2;
    QPoint at(x, window->height() - 2);
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, at);
    while (at.y() > window->height() / 2) {
        at.ry() -= 24;
        QTest::mouseMove(window.get(), at, 16);
    }
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, at);
    waitForFrame();
}

void UiTest::type(const QString &text)
{
    // Qt Test types into windows one key at a time (keyClicks takes widgets only); the tests type ASCII.
    for (const char key : text.toLatin1()) {
        QTest::keyClick(window.get(), key);
    }
}

void UiTest::press(Qt::Key key)
{
    QTest::keyClick(window.get(), key);
}

// Delegates to spinUntil with the given watchdog.
bool UiTest::waitFor(const std::function<bool()> &done, std::chrono::milliseconds watchdog)
{
    return spinUntil(done, watchdog);
}

void UiTest::waitForFrame()
{
    if (!window || !window->isExposed()) {
        return;
    }
    // The render thread reports frames through queued calls, which may still arrive after this returns: the
    // count outlives the wait.
    const auto frames = std::make_shared<int>(0);
    const QMetaObject::Connection counting =
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [frames] { ++*frames; });
    // Asks for a new frame even when nothing changed, so the wait cannot hang on a still window.
    window->update();
    EXPECT_TRUE(spinUntil([frames] { return *frames > 0; }, std::chrono::seconds(5))) << "no frame was drawn";
    QObject::disconnect(counting);
}

// Each step allows 200 ms of real time, then moves the clock a second; settle(done, 3) takes 15
// steps and up to 15 clock seconds. The last check runs after the final advance.
bool UiTest::settle(const std::function<bool()> &done, int seconds)
{
    for (int step = 0; step < seconds * 5; ++step) {
        if (waitFor(done, std::chrono::milliseconds(200))) {
            return true;
        }
        clock.advance(Milliseconds(1000));
    }
    return done();
}

// "opened" becomes true once the enter transition ends, while popupClosed() reads "visible", which
// stays true until the exit transition ends.
bool UiTest::popupOpened(const char *name)
{
    QObject *popup = object(name);
    return popup && popup->property("opened").toBool();
}

bool UiTest::popupClosed(const char *name)
{
    QObject *popup = object(name);
    return popup && !popup->property("visible").toBool();
}

// Stores the language and theme in the settings, then applies both to the running application. The
// failing ASSERTs return from this function only, not from the calling test.
void UiTest::setLook(const QString &language, const QString &theme)
{
    const std::optional<ThemeMode> mode = themeModeFromName(theme);
    ASSERT_TRUE(mode.has_value()) << theme.toStdString();
    runTask(settings.setLanguage(language));
    runTask(settings.setThemeModeEnum(*mode));
    runTask(app->changeLanguage(language == QLatin1String("en") ? MyApp::englishLocale() : MyApp::persianLocale()));
    runTask(app->changeTheme(*mode));
    ASSERT_EQ(app->languageCode(), language);
    // The colours move to the new theme's over a short transition on the application's clock.
    clock.advance(AppTheme::transition + AppTheme::transitionStep);
    if (window && window->isVisible()) {
        const QColor page = AppTheme::buildTheme(app->theme().isDark()).pageBackground;
        EXPECT_TRUE(waitFor([this, page] { return window->color() == page; }));
        waitForFrame();
    }
}

void UiTest::screenshot(const QString &view)
{
    ASSERT_TRUE(window && window->isExposed());
    waitForFrame();
    const QDir folder(QStringLiteral(TORNVALE_SCREENSHOT_DIR));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    // For example "home-fa-dark.png", so each language and theme combination keeps its own file.
    const QString name = view + QLatin1Char('-') + app->languageCode() + QLatin1Char('-')
                         + (app->theme().isDark() ? QStringLiteral("dark") : QStringLiteral("light"))
                         + QStringLiteral(".png");
    const QImage image = window->grabWindow();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(folder.filePath(name))) << folder.filePath(name).toStdString();
}

void UiTest::logIn()
{
    runTask(settings.setHost(QStringLiteral("127.0.0.1")));
    // The standard API port is asked for, and the fixture's connection factory sends it on to the
    // simulator's own port.
    MikroTikConnection connection{QStringLiteral("127.0.0.1"), MikroTikConnection::apiPort, demoUser, demoPassword,
                                  false};
    ASSERT_TRUE(runTask(manager.connect(connection)));
    ASSERT_TRUE(manager.isConnected());
}
