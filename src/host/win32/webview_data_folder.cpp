#include "webview_data_folder.h"

#include <windows.h>

#include <shlobj.h>

#include <string>

namespace win32host {
namespace {

bool hasUsableValue()
{
    wchar_t value[MAX_PATH];
    // Yields the length without the terminator when the value fits, the size it needs when it does not, and
    // 0 when the variable is absent or empty.
    const DWORD length = GetEnvironmentVariableW(webViewDataFolderVariable, value, MAX_PATH);
    return length > 0 && length < shortestReplacedValue;
}

bool isFolder(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Creates the folder with any missing parents; a folder that is already there counts as made.
bool makeFolder(const std::wstring &path)
{
    const int result = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
    if (result == ERROR_SUCCESS) {
        return true;
    }
    return (result == ERROR_ALREADY_EXISTS || result == ERROR_FILE_EXISTS) && isFolder(path);
}

} // namespace

WebViewDataFolderOutcome prepareWebViewDataFolder()
{
    if (hasUsableValue()) {
        return WebViewDataFolderOutcome::KeptExisting;
    }
    wchar_t localAppData[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, localAppData))) {
        return WebViewDataFolderOutcome::Failed;
    }
    const std::wstring folder = std::wstring(localAppData) + webViewDataFolderUnderLocalAppData;
    if (!makeFolder(folder) || !SetEnvironmentVariableW(webViewDataFolderVariable, folder.c_str())) {
        return WebViewDataFolderOutcome::Failed;
    }
    return WebViewDataFolderOutcome::Set;
}

} // namespace win32host
