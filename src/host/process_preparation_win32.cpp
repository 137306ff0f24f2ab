#include "process_preparation.h"

#include "code_page.h"
#include "com_apartment.h"
#include "command_line.h"
#include "console.h"
#include "title_bar_theme.h"
#include "title_bar_theme_filter.h"
#include "webview_data_folder.h"
#include "window_icon.h"

#include <QGuiApplication>
#include <QWindow>

#include <windows.h>

struct PreparedProcess::Platform {
    // Entered after the console and the web view's folder, left when the process is done with Qt.
    win32host::ComApartment apartment;
    std::unique_ptr<TitleBarThemeFilter> titleBarFilter;
};

PreparedProcess::PreparedProcess()
{
    win32host::attachConsole();
    // The application library makes its web view profile under the same folder; failing here leaves the
    // variable as it was and the library's own set-up applies.
    win32host::prepareWebViewDataFolder();
    _platform = std::make_unique<Platform>();
}

PreparedProcess::~PreparedProcess()
{
    if (_platform->titleBarFilter && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(_platform->titleBarFilter.get());
    }
}

QStringList PreparedProcess::arguments(int, char **) const
{
    QStringList arguments;
    for (const std::string &argument : win32host::argumentsFromCommandLine(GetCommandLineW())) {
        arguments.append(QString::fromStdString(argument));
    }
    return arguments;
}

CodePageDecoder PreparedProcess::codePageDecoder() const
{
    // Qt's named converters need ICU, which a Windows build of Qt may lack; the system has every code page.
    return [](int codePage, QByteArrayView bytes) {
        const std::wstring text = win32host::decodeCodePage(static_cast<unsigned int>(codePage),
                                                            std::string_view(bytes.data(), bytes.size()));
        return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
    };
}

void PreparedProcess::prepareMainWindow(QWindow &window)
{
    // The native window is made here, still hidden: it is dressed before its first appearance.
    const auto handle = reinterpret_cast<HWND>(window.winId());
    win32host::applyProgramIcon(handle);
    win32host::applyTitleBarTheme(handle);
    _platform->titleBarFilter = std::make_unique<TitleBarThemeFilter>(handle);
    QCoreApplication::instance()->installNativeEventFilter(_platform->titleBarFilter.get());
}
