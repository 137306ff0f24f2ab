#pragma once

#include <string>
#include <string_view>

namespace win32host {

// The text of `bytes` in the Windows code page `codePage` (1256, 1252, ...), by the system's own converter;
// empty when the system does not know the code page or the bytes do not fit in an int.
std::wstring decodeCodePage(unsigned int codePage, std::string_view bytes);

} // namespace win32host
