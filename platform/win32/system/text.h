// The one place where the interface's UTF-8 meets the system's UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view utf16);

}  // namespace platform::win32
