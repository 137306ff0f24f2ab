#pragma once

#include <windows.h>

namespace win32host {

// The program's icon among its resources (shown by Explorer, the title bar and the task bar).
inline constexpr int programIconResource = 101;

// Gives the window the program's icon, in the sizes the system uses for title bars and the task bar.
// Yields false when the program has no such icon.
bool applyProgramIcon(HWND window);

} // namespace win32host
