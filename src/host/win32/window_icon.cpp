#include "window_icon.h"

namespace win32host {
namespace {

HICON loadProgramIcon(int widthMetric, int heightMetric)
{
    // Shared icons stay loaded for the process's life and are never destroyed by us.
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(programIconResource), IMAGE_ICON,
                                         GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric), LR_SHARED));
}

} // namespace

bool applyProgramIcon(HWND window)
{
    HICON bigIcon = loadProgramIcon(SM_CXICON, SM_CYICON);
    HICON smallIcon = loadProgramIcon(SM_CXSMICON, SM_CYSMICON);
    if (!bigIcon || !smallIcon) {
        return false;
    }
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    return true;
}

} // namespace win32host
