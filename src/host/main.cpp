#include "main/run_app.h"
#include "navigation/routes.h"
#include "process_preparation.h"
#include "utils/webview_environment.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TornvalePlugin)

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Declared first so that it goes last, after everything Qt holds.
    PreparedProcess process;
    const QStringList arguments = process.arguments(argc, argv);
    // Before the application object; the web engine itself is loaded only when a page is first shown.
    WebViewEnvironment::prepareProcess();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Tornvale"));
    QGuiApplication::setOrganizationName(QStringLiteral("Tornvale"));
    // --test opens the diagnostic connection test, which no screen of the application leads to.
    const bool connectionTest = arguments.contains(QStringLiteral("--test"));
    return runApp(app, sinceStart, connectionTest ? routes::connectionTest() : routes::splash(),
                  [&process](QWindow &window) { process.prepareMainWindow(window); }, process.codePageDecoder());
}
