#pragma once

#include <windows.h>

#include <optional>

namespace win32host {

// Where Windows keeps whether apps are to be light (1) or dark (0).
struct AppsThemeSetting {
    HKEY root = HKEY_CURRENT_USER;
    const wchar_t *key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    const wchar_t *value = L"AppsUseLightTheme";
};

// The window manager's attribute for a dark title bar ("immersive dark mode").
inline constexpr DWORD immersiveDarkModeAttribute = 20;

// Whether apps are to be dark: nothing when the setting is missing or is not a number.
std::optional<bool> appsUseDarkTheme(const AppsThemeSetting &setting = {});

// Makes the window's title bar dark or light as the setting says; changes nothing when it cannot be read.
void applyTitleBarTheme(HWND window, const AppsThemeSetting &setting = {});

// Whether a window message says that the colours may have changed: the window manager's colour changed, or
// a settings change names the light/dark mode ("ImmersiveColorSet").
bool isColourSettingsChange(UINT message, LPARAM lParam);

} // namespace win32host
