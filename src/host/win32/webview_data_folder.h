#pragma once

#include <cstddef>

namespace win32host {

// The variable through which the embedded web view finds its user-data folder.
inline constexpr wchar_t webViewDataFolderVariable[] = L"WEBVIEW2_USER_DATA_FOLDER";
// The folder under the user's local application data (the application library uses the same one).
inline constexpr wchar_t webViewDataFolderUnderLocalAppData[] = L"\\Tornvale\\WebView2";
// A value of this length or longer is not kept: it does not fit the path buffer with room to spare.
inline constexpr std::size_t shortestReplacedValue = 259;

enum class WebViewDataFolderOutcome {
    KeptExisting, // the variable already had a usable value
    Set,          // the folder under local application data exists and the variable names it
    Failed,       // the folder could not be found or made: the variable is as it was
};

// Points the variable at "<local application data>\Tornvale\WebView2" for this process (and the processes it
// starts), creating the folder, unless the variable already holds a value of usable length.
WebViewDataFolderOutcome prepareWebViewDataFolder();

} // namespace win32host
