// A modal message box owned by a window, with the interface's styles and results.
#pragma once

#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace platform::win32 {

// Whether a WM_QUIT waits in this thread's queue; it stays there.
bool quitPending();

// Other where a WM_QUIT ended the box rather than a press.
MessageResult showMessageBox(HWND owner, const std::string& text, const std::string& title,
                             MessageStyle style);

}  // namespace platform::win32
