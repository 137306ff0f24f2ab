#include "title_bar_theme_filter.h"

#include "title_bar_theme.h"

#include <QByteArray>

TitleBarThemeFilter::TitleBarThemeFilter(HWND window)
    : _window(window)
{
}

bool TitleBarThemeFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType == QByteArrayLiteral("windows_generic_MSG")) {
        const auto *windowMessage = static_cast<const MSG *>(message);
        if (windowMessage->hwnd == _window
            && win32host::isColourSettingsChange(windowMessage->message, windowMessage->lParam)) {
            win32host::applyTitleBarTheme(_window);
        }
    }
    return false;
}
