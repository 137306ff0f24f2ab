#pragma once

#include "routeros/router_text.h"

#include <QStringList>

#include <memory>

class QWindow;

// What the process needs around the application: prepared before the application object exists and kept
// until after it is gone. On Windows: the console under a debugger, the web view's user-data folder
// variable and the COM apartment first; then the main window's icon and a title bar that follows the
// system's light or dark mode. Elsewhere there is nothing to prepare.
class PreparedProcess
{
public:
    PreparedProcess();
    ~PreparedProcess();
    PreparedProcess(const PreparedProcess &) = delete;
    PreparedProcess &operator=(const PreparedProcess &) = delete;

    // The program's arguments without the program itself. On Windows they are taken from the process's own
    // UTF-16 command line, so that Persian arguments arrive whatever the system's code page.
    QStringList arguments(int argc, char **argv) const;

    // The converter of Windows code pages for router texts: the system's on Windows, else none (the
    // application's standard one).
    CodePageDecoder codePageDecoder() const;

    // Called once the main window exists and before it is shown.
    void prepareMainWindow(QWindow &window);

private:
    struct Platform;
    std::unique_ptr<Platform> _platform;
};
