#pragma once

#include <QAbstractNativeEventFilter>

#include <windows.h>

// Turns the main window's title bar dark or light again when Windows' colour settings change while the
// application runs. Sees every native message of the application's windows and lets each go on to Qt.
class TitleBarThemeFilter final : public QAbstractNativeEventFilter
{
public:
    explicit TitleBarThemeFilter(HWND window);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    HWND _window;
};
