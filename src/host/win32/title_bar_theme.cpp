#include "title_bar_theme.h"

#include <dwmapi.h>

#include <cwchar>

namespace win32host {

std::optional<bool> appsUseDarkTheme(const AppsThemeSetting &setting)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    // RRF_RT_REG_DWORD refuses a value of any other type.
    if (RegGetValueW(setting.root, setting.key, setting.value, RRF_RT_REG_DWORD, nullptr, &value, &size)
        != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value == 0;
}

void applyTitleBarTheme(HWND window, const AppsThemeSetting &setting)
{
    const std::optional<bool> dark = appsUseDarkTheme(setting);
    if (!dark) {
        return;
    }
    const BOOL useDarkMode = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, immersiveDarkModeAttribute, &useDarkMode, sizeof(useDarkMode));
}

bool isColourSettingsChange(UINT message, LPARAM lParam)
{
    if (message == WM_DWMCOLORIZATIONCOLORCHANGED) {
        return true;
    }
    // Switching the apps' mode in Windows' settings broadcasts this one.
    const auto *area = reinterpret_cast<const wchar_t *>(lParam);
    return message == WM_SETTINGCHANGE && area && std::wcscmp(area, L"ImmersiveColorSet") == 0;
}

} // namespace win32host
