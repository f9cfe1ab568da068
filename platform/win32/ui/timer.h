// A window timer that calls its handler itself, so its window needs no table
// of timers: killed with this object, and by the system with its window.
#pragma once

#include <windows.h>

#include "platform/platform.h"

namespace platform::win32 {

class Win32Timer final : public Timer {
public:
    Win32Timer(HWND window, int intervalMs, Handler onTick);
    ~Win32Timer() override;
    Win32Timer(const Win32Timer&) = delete;
    Win32Timer& operator=(const Win32Timer&) = delete;

private:
    static void CALLBACK tick(HWND window, UINT message, UINT_PTR id, DWORD time);

    HWND window_;
    Handler onTick_;
};

}  // namespace platform::win32
