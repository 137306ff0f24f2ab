// The UI tests' entry: the application object is made as the host makes it (the web engine's shared graphics set up
// before it, the Material style and the Persian font before any QML), then GoogleTest runs.
#include "utils/webview_environment.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(TornvalePlugin)

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS(); // lists them; needs no display
    }
    // The wrapper (with_xvfb.sh) gives the process a private home and runtime folder; refuse to run tests
    // without one, so that a test never writes into the real user's settings or web profile.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") || qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME")) {
        fprintf(stderr, "run the UI tests through tests/ui/with_xvfb.sh (ctest does)\n");
        return 2;
    }
    WebViewEnvironment::prepareProcess();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("TornvaleUiTests"));
    QGuiApplication::setOrganizationName(QStringLiteral("Tornvale"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const QDir fonts(QStringLiteral(":/fonts"));
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttf")})) {
        if (QFontDatabase::addApplicationFont(fonts.filePath(file)) < 0) {
            fprintf(stderr, "font not loaded: %s\n", qPrintable(file));
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
