#include "command_line.h"

#include <windows.h>

#include <shellapi.h>

namespace win32host {

std::string utf8FromUtf16(std::wstring_view text)
{
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, utf8.data(), size, nullptr, nullptr)
        != size) {
        return {};
    }
    return utf8;
}

std::vector<std::string> argumentsFromCommandLine(const wchar_t *commandLine)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **split = CommandLineToArgvW(commandLine, &count);
    if (!split) {
        return arguments;
    }
    for (int index = 1; index < count; ++index) {
        arguments.push_back(utf8FromUtf16(split[index]));
    }
    LocalFree(split);
    return arguments;
}

} // namespace win32host
