// The Windows-only steps of the host, run as a Windows program (under Wine on the build machine). No test
// framework builds for MinGW here, so a few checks of our own: each failure prints what was expected and
// what came, and the exit code is the number of failures.

#include "code_page.h"
#include "com_apartment.h"
#include "command_line.h"
#include "title_bar_theme.h"
#include "webview_data_folder.h"
#include "window_icon.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

using namespace win32host;

namespace {

int failures = 0;

std::string describe(const std::string &text)
{
    return '"' + text + '"';
}

std::string describe(const std::wstring &text)
{
    return describe(utf8FromUtf16(text));
}

std::string describe(const std::vector<std::string> &list)
{
    std::string text = "[";
    for (const std::string &item : list) {
        text += (text.size() > 1 ? ", " : "") + describe(item);
    }
    return text + "]";
}

std::string describe(const std::optional<bool> &value)
{
    return value ? (*value ? "dark" : "light") : "unreadable";
}

std::string describe(bool value)
{
    return value ? "true" : "false";
}

std::string describe(WebViewDataFolderOutcome outcome)
{
    switch (outcome) {
    case WebViewDataFolderOutcome::KeptExisting:
        return "kept";
    case WebViewDataFolderOutcome::Set:
        return "set";
    case WebViewDataFolderOutcome::Failed:
        return "failed";
    }
    return "?";
}

std::string describe(unsigned long value)
{
    return std::to_string(value);
}

template<typename Value>
void expectEqual(const std::string &what, const Value &actual, const Value &expected)
{
    if (actual == expected) {
        return;
    }
    ++failures;
    std::printf("FAILED %s\n  expected %s\n  actual   %s\n", what.c_str(), describe(expected).c_str(),
                describe(actual).c_str());
}

std::optional<std::wstring> environmentValue(const wchar_t *name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        return std::nullopt;
    }
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

std::wstring expectedDataFolder()
{
    wchar_t localAppData[MAX_PATH];
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, localAppData);
    return std::wstring(localAppData) + L"\\Tornvale\\WebView2";
}

bool isFolder(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void removeFolder(const std::wstring &path)
{
    RemoveDirectoryW(path.c_str());
    RemoveDirectoryW(path.substr(0, path.rfind(L'\\')).c_str());
}

void webViewDataFolder()
{
    const std::wstring folder = expectedDataFolder();
    const std::wstring kept258 = L"C:\\" + std::wstring(255, L'k');
    const std::wstring long259 = L"C:\\" + std::wstring(256, L'x');
    const std::wstring long300 = L"C:\\" + std::wstring(297, L'y');
    struct Case {
        const char *name;
        std::optional<std::wstring> before; // nothing: the variable is not set
        WebViewDataFolderOutcome outcome;
        std::wstring after;
    };
    const Case cases[] = {
        {"unset", std::nullopt, WebViewDataFolderOutcome::Set, folder},
        {"empty", std::wstring(), WebViewDataFolderOutcome::Set, folder},
        {"a short path stays", L"D:\\profiles\\web", WebViewDataFolderOutcome::KeptExisting, L"D:\\profiles\\web"},
        {"a Persian path stays", L"C:\\کاربر\\وب", WebViewDataFolderOutcome::KeptExisting, L"C:\\کاربر\\وب"},
        {"258 characters stay", kept258, WebViewDataFolderOutcome::KeptExisting, kept258},
        {"259 characters are replaced", long259, WebViewDataFolderOutcome::Set, folder},
        {"300 characters are replaced", long300, WebViewDataFolderOutcome::Set, folder},
    };
    for (const Case &test : cases) {
        removeFolder(folder);
        SetEnvironmentVariableW(webViewDataFolderVariable, test.before ? test.before->c_str() : nullptr);
        const std::string what = std::string("web view data folder, ") + test.name;
        expectEqual(what + ": outcome", prepareWebViewDataFolder(), test.outcome);
        expectEqual(what + ": variable", environmentValue(webViewDataFolderVariable).value_or(L"(unset)"), test.after);
        expectEqual(what + ": folder made", isFolder(folder), test.outcome == WebViewDataFolderOutcome::Set);
    }

    // The folder of an earlier start (the last case's) is used as it is.
    SetEnvironmentVariableW(webViewDataFolderVariable, nullptr);
    expectEqual(std::string("web view data folder, already there"), prepareWebViewDataFolder(),
                WebViewDataFolderOutcome::Set);

    // A file where the folder belongs is not a folder: nothing is set.
    removeFolder(folder);
    const std::wstring parent = folder.substr(0, folder.rfind(L'\\'));
    CreateDirectoryW(parent.c_str(), nullptr);
    HANDLE file = CreateFileW(folder.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(file);
    SetEnvironmentVariableW(webViewDataFolderVariable, nullptr);
    expectEqual(std::string("web view data folder, a file in the way"), prepareWebViewDataFolder(),
                WebViewDataFolderOutcome::Failed);
    expectEqual(std::string("web view data folder, a file in the way: variable"),
                environmentValue(webViewDataFolderVariable).value_or(L"(unset)"), std::wstring(L"(unset)"));
    DeleteFileW(folder.c_str());
    removeFolder(folder);
}

void commandLineArguments()
{
    struct Case {
        const char *name;
        const wchar_t *commandLine;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"the program alone", L"\"C:\\Program Files\\Tornvale\\Tornvale.exe\"", {}},
        {"a switch", L"\"C:\\Program Files\\Tornvale\\Tornvale.exe\" --test", {"--test"}},
        {"Persian, quoted and bare", L"Tornvale.exe \"نام با فاصله\" سلام",
         {"\xd9\x86\xd8\xa7\xd9\x85 \xd8\xa8\xd8\xa7 \xd9\x81\xd8\xa7\xd8\xb5\xd9\x84\xd9\x87",
          "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"}},
        {"quotes inside and an empty argument", L"Tornvale.exe a\\\"b \"\" \"say \\\"hi\\\"\"", {"a\"b", "", "say \"hi\""}},
        {"backslashes before a closing quote", L"Tornvale.exe \"C:\\dir\\\\\" next", {"C:\\dir\\", "next"}},
        {"a lone surrogate becomes empty", L"Tornvale.exe \xd800 ok", {"", "ok"}},
    };
    for (const Case &test : cases) {
        expectEqual(std::string("arguments, ") + test.name, argumentsFromCommandLine(test.commandLine), test.arguments);
    }
}

// A key of the test's own, so that the real setting is never touched.
const wchar_t testKey[] = L"Software\\Tornvale\\HostTest\\Personalize";

void appsThemeSetting()
{
    const AppsThemeSetting setting{HKEY_CURRENT_USER, testKey, L"AppsUseLightTheme"};
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tornvale\\HostTest");
    expectEqual(std::string("apps theme, no key"), appsUseDarkTheme(setting), std::optional<bool>());

    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, testKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    expectEqual(std::string("apps theme, no value"), appsUseDarkTheme(setting), std::optional<bool>());

    struct Case {
        const char *name;
        DWORD value;
        std::optional<bool> dark;
    };
    const Case numbers[] = {{"0 is dark", 0, true}, {"1 is light", 1, false}, {"any other number is light", 2, false}};
    for (const Case &test : numbers) {
        RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&test.value),
                       sizeof(test.value));
        expectEqual(std::string("apps theme, ") + test.name, appsUseDarkTheme(setting), test.dark);
    }

    const wchar_t text[] = L"0";
    RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof(text));
    expectEqual(std::string("apps theme, a text value"), appsUseDarkTheme(setting), std::optional<bool>());

    RegCloseKey(key);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tornvale\\HostTest");
}

void colourSettingsMessages()
{
    struct Case {
        const char *name;
        UINT message;
        const wchar_t *area;
        bool change;
    };
    const Case cases[] = {
        {"the window manager's colour", WM_DWMCOLORIZATIONCOLORCHANGED, nullptr, true},
        {"the apps' light or dark mode", WM_SETTINGCHANGE, L"ImmersiveColorSet", true},
        {"another setting", WM_SETTINGCHANGE, L"intl", false},
        {"a setting without a name", WM_SETTINGCHANGE, nullptr, false},
        {"a size change", WM_SIZE, nullptr, false},
    };
    for (const Case &test : cases) {
        expectEqual(std::string("colour change, ") + test.name,
                    isColourSettingsChange(test.message, reinterpret_cast<LPARAM>(test.area)), test.change);
    }
}

void comApartment()
{
    {
        const ComApartment apartment;
        expectEqual(std::string("COM: entered"), apartment.entered(), true);
        APTTYPE type = APTTYPE_MTA;
        APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
        CoGetApartmentType(&type, &qualifier);
        expectEqual(std::string("COM: single-threaded"), type == APTTYPE_STA || type == APTTYPE_MAINSTA, true);
    }
    // Left again: the thread can now join the multithreaded apartment, which it could not while in the other.
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    expectEqual(std::string("COM: left when the object goes"), joined == S_OK, true);
    if (SUCCEEDED(joined)) {
        CoUninitialize();
    }
}

std::wstring versionText(void *data, const wchar_t *name)
{
    wchar_t *text = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueW(data, path.c_str(), reinterpret_cast<void **>(&text), &length) || !text) {
        return L"(missing)";
    }
    return text;
}

void programResources()
{
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    const DWORD size = GetFileVersionInfoSizeW(program, nullptr);
    std::vector<char> data(size);
    expectEqual(std::string("version resource present"), size > 0 && GetFileVersionInfoW(program, 0, size, data.data()),
                true);
    if (size == 0) {
        return;
    }
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed) {
        expectEqual(std::string("file version, high"), fixed->dwFileVersionMS, (1ul << 16) | 4ul);
        expectEqual(std::string("file version, low"), fixed->dwFileVersionLS, (0ul << 16) | 10ul);
        expectEqual(std::string("product version, high"), fixed->dwProductVersionMS, (1ul << 16) | 4ul);
        expectEqual(std::string("product version, low"), fixed->dwProductVersionLS, (0ul << 16) | 10ul);
    } else {
        expectEqual(std::string("fixed version block present"), false, true);
    }
    const std::pair<const wchar_t *, const wchar_t *> texts[] = {
        {L"FileVersion", L"1.4.0+10"},       {L"ProductVersion", L"1.4.0+10"}, {L"CompanyName", L"Tornvale"},
        {L"FileDescription", L"Tornvale"},   {L"InternalName", L"Tornvale"},   {L"ProductName", L"Tornvale"},
        {L"OriginalFilename", L"Tornvale.exe"},
    };
    for (const auto &[name, expected] : texts) {
        expectEqual("version text " + utf8FromUtf16(name), versionText(data.data(), name), std::wstring(expected));
    }

    expectEqual(std::string("icon 101"),
                LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(programIconResource), IMAGE_ICON, 32, 32, 0)
                    != nullptr,
                true);

    // A message-only window: it needs no display, and keeps the icons it is given.
    HWND window = CreateWindowExW(0, L"STATIC", L"icon", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    expectEqual(std::string("window icon applied"), applyProgramIcon(window), true);
    expectEqual(std::string("window icon, title bar"), SendMessageW(window, WM_GETICON, ICON_SMALL, 0) != 0, true);
    expectEqual(std::string("window icon, task bar"), SendMessageW(window, WM_GETICON, ICON_BIG, 0) != 0, true);
    DestroyWindow(window);

    HRSRC manifestResource = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    const char *manifestData =
        manifestResource ? static_cast<const char *>(LockResource(LoadResource(nullptr, manifestResource))) : nullptr;
    const std::string manifest =
        manifestData ? std::string(manifestData, SizeofResource(nullptr, manifestResource)) : std::string();
    for (const char *required : {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2<",
                                 "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
        expectEqual(std::string("manifest has ") + required, manifest.find(required) != std::string::npos, true);
    }
}

} // namespace

// Every byte of the fixture (glibc iconv's table of the code page) reads as iconv reads it.
void codePages(const std::string &fixtureFolder)
{
    for (const unsigned int codePage : {1256u, 1252u, 1251u}) {
        const std::string path = fixtureFolder + "/windows-" + std::to_string(codePage) + ".tsv";
        std::ifstream fixture(path);
        expectEqual("fixture opened: " + path, fixture.is_open(), true);
        int checked = 0;
        std::string line;
        while (std::getline(fixture, line)) {
            if (line.empty() || line.front() == '#') {
                continue;
            }
            std::istringstream columns(line);
            std::string byteText;
            std::string codePoint;
            columns >> byteText >> codePoint;
            const char byte = static_cast<char>(std::stoul(byteText, nullptr, 16));
            const std::wstring expected(1, static_cast<wchar_t>(std::stoul(codePoint.substr(2), nullptr, 16)));
            expectEqual("code page " + std::to_string(codePage) + " byte " + byteText,
                        decodeCodePage(codePage, std::string_view(&byte, 1)), expected);
            ++checked;
        }
        expectEqual("bytes checked in code page " + std::to_string(codePage), checked > 100, true);
    }
    // Persian in Windows-1256, decoded as a whole: "دوربین" with the Arabic yeh the code page has.
    expectEqual("a Windows-1256 word", decodeCodePage(1256, "\xCF\xE6\xD1\xC8\xED\xE4"),
                std::wstring(L"\x062F\x0648\x0631\x0628\x064A\x0646"));
    expectEqual("nothing", decodeCodePage(1256, ""), std::wstring());
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::printf("usage: tornvale_win32_test <folder of the code-page fixtures>\n");
        return 1;
    }
    codePages(argv[1]);
    webViewDataFolder();
    commandLineArguments();
    appsThemeSetting();
    colourSettingsMessages();
    comApartment();
    programResources();
    if (failures == 0) {
        std::printf("all checks passed\n");
    } else {
        std::printf("%d checks failed\n", failures);
    }
    return failures;
}
