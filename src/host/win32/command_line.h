#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace win32host {

// The arguments of a command line as the program's entry receives them: split by the Windows rules
// (quotes, backslashes before quotes), without the first element (the program), each in UTF-8.
std::vector<std::string> argumentsFromCommandLine(const wchar_t *commandLine);

// UTF-16 to UTF-8; text that is not valid UTF-16 (a lone surrogate) becomes empty rather than half-converted.
std::string utf8FromUtf16(std::wstring_view text);

} // namespace win32host
