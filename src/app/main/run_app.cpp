#include "main/run_app.h"

#include "app_services.h"
#include "core/log.h"
#include "elements/icon_provider.h"
#include "main/my_app.h"
#include "providers/clients_provider.h"
#include "settings/device_fingerprint_service.h"
#include "utils/webview_environment.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

namespace {

void loadFonts()
{
    const QDir fonts(QStringLiteral(":/fonts"));
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttf")})) {
        if (QFontDatabase::addApplicationFont(fonts.filePath(file)) < 0) {
            logLine(QStringLiteral("[APP_STARTUP] font not loaded: ") + file);
        }
    }
}

} // namespace

int runApp(QGuiApplication &app, QElapsedTimer sinceStart, const QString &initialRoute,
           const std::function<void(QWindow &)> &prepareWindow, CodePageDecoder codePages)
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    loadFonts();

    AppServices services(std::move(codePages));
    WebViewEnvironment webViewEnvironment(nullptr);
    WebViewEnvironment::setInstance(&webViewEnvironment);

    MyApp root(MyApp::Services{services.settings(), services.networkInfo(), services.manager(), services.lifecycle(),
                               services.clock()});
    MyApp::setInstance(&root);
    // The user hears of a banned-device list that could not be read on the home screen; the observer goes with
    // the root.
    services.fingerprints().setUnreadableObserver([&root] { root.clientsProvider().reportStoredBansUnreadable(); });
    struct ObserverScope {
        DeviceFingerprintService &store;
        ~ObserverScope() { store.setUnreadableObserver({}); }
    } observerScope{services.fingerprints()};

    // Declared after the root: the window and its pages go before what they show.
    QQmlApplicationEngine engine;
    // Where the application's QML module lies (not a default import path before Qt 6.5).
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    webViewEnvironment.ensure(engine.importPathList());
    engine.addImageProvider(QStringLiteral("icons"), new IconProvider);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tornvale/main/Main.qml")));
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window) {
        logLine(QStringLiteral("[APP_STARTUP] the main window could not be created"));
        return 1;
    }
    // Started once the window listens to the navigator: settings that are read at once would otherwise show
    // the first screen before there is a window to show it in.
    root.start(initialRoute);
    window->setTitle(QString::fromLatin1(MainWindowGeometry::title));
    window->setGeometry(MainWindowGeometry::x, MainWindowGeometry::y, MainWindowGeometry::width,
                        MainWindowGeometry::height);
    if (prepareWindow) {
        prepareWindow(*window);
    }
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [sinceStart] {
            logLine(QStringLiteral("[APP_STARTUP] first frame after ") + QString::number(sinceStart.elapsed())
                    + QStringLiteral(" ms"));
        },
        Qt::SingleShotConnection);
    window->show();

    return app.exec();
}
