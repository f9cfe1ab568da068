// Screen metrics from the system, read each time since the user may change them.
#include "platform/win32/screen.h"

#include <windows.h>

#include "platform/win32/handles.h"

namespace platform::win32 {

namespace {

int screenCaps(int index) {
    const ScreenDc screen(GetDC(nullptr));
    const int value = screen ? GetDeviceCaps(screen.get(), index) : 0;
    return value > 0 ? value : USER_DEFAULT_SCREEN_DPI;
}

}  // namespace

int screenDpiX() { return screenCaps(LOGPIXELSX); }
int screenDpiY() { return screenCaps(LOGPIXELSY); }

int Win32Screen::widthPixels() const { return GetSystemMetrics(SM_CXSCREEN); }
int Win32Screen::heightPixels() const { return GetSystemMetrics(SM_CYSCREEN); }
float Win32Screen::twipsPerPixelX() const { return 1440.0f / static_cast<float>(screenDpiX()); }
float Win32Screen::twipsPerPixelY() const { return 1440.0f / static_cast<float>(screenDpiY()); }

}  // namespace platform::win32
