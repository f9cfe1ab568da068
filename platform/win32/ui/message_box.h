// A modal message box owned by a window, with the interface's styles and results.
#pragma once

#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace platform::win32 {

MessageResult showMessageBox(HWND owner, const std::string& text, const std::string& title,
                             MessageStyle style);

}  // namespace platform::win32
