// The timer's id is this object's address: ids need only be unique per
// window, and the object kills its timer before its address can be reused.
#include "platform/win32/ui/timer.h"

namespace platform::win32 {

Win32Timer::Win32Timer(HWND window, int intervalMs, Handler onTick)
    : window_(window), onTick_(std::move(onTick)) {
    if (window_ && intervalMs > 0)
        SetTimer(window_, reinterpret_cast<UINT_PTR>(this), static_cast<UINT>(intervalMs), &tick);
}

// Killing the timer of a window already gone fails harmlessly.
Win32Timer::~Win32Timer() {
    if (window_) KillTimer(window_, reinterpret_cast<UINT_PTR>(this));
}

void CALLBACK Win32Timer::tick(HWND, UINT, UINT_PTR id, DWORD) {
    // A copy: the handler may unload the window or end the timer.
    const Handler onTick = reinterpret_cast<const Win32Timer*>(id)->onTick_;
    if (onTick) onTick();
}

}  // namespace platform::win32
