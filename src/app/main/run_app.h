#pragma once

#include "routeros/router_text.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>

class QGuiApplication;
class QWindow;

// The application library's entry, run by the host once the application object exists: composes the
// process-wide objects, settles the web view environment, builds the root, creates the engine and the window
// and runs the event loop until the window closes. `sinceStart` runs from the start of the process; the first
// screen is `initialRoute` (the host decides it; the library reads no command line). `prepareWindow` is the
// host's turn at the native window: it exists by then and is not shown yet. `codePages` is the host's converter
// of Windows code pages (the standard one when empty).
int runApp(QGuiApplication &app, QElapsedTimer sinceStart, const QString &initialRoute = QStringLiteral("/"),
           const std::function<void(QWindow &)> &prepareWindow = {}, CodePageDecoder codePages = {});

// The window's caption, size and place when it opens.
struct MainWindowGeometry {
    static inline const char *const title = "Tornvale";
    static constexpr int x = 10;
    static constexpr int y = 10;
    static constexpr int width = 1280;
    static constexpr int height = 720;
};
