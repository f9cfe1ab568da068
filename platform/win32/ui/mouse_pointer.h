// The mouse pointer a window shows over its client area, also while a modal
// window has it disabled.
#pragma once

#include <windows.h>

#include "platform/platform.h"

namespace platform::win32 {

class WindowPointer {
public:
    // Shown at once where the mouse is over the window's client area.
    void set(HWND window, MousePointer pointer);
    // WM_SETCURSOR; false where the default handling should set the cursor.
    bool onSetCursor(HWND window, WPARAM wParam, LPARAM lParam) const;

private:
    MousePointer pointer_ = MousePointer::Default;
};

}  // namespace platform::win32
