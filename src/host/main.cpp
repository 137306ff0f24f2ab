#include "main/run_app.h"
#include "process_preparation.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

Q_IMPORT_QML_PLUGIN(TornvalePlugin)

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    prepareProcess();
    // Before the application object; the engine itself starts only when a page is first shown.
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Tornvale"));
    QGuiApplication::setOrganizationName(QStringLiteral("Tornvale"));
    // --test opens the diagnostic connection test, which no screen of the application leads to.
    const bool connectionTest = app.arguments().contains(QStringLiteral("--test"));
    return runApp(app, sinceStart, connectionTest ? QStringLiteral("/test") : QStringLiteral("/"));
}
