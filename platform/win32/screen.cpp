// Screen metrics from the system, read each time since the user may change them.
#include "platform/win32/screen.h"

#include <windows.h>

namespace platform::win32 {

int Win32Screen::widthPixels() const { return scale_.fromScreenX(GetSystemMetrics(SM_CXSCREEN)); }
int Win32Screen::heightPixels() const {
    return scale_.fromScreenY(GetSystemMetrics(SM_CYSCREEN));
}
float Win32Screen::twipsPerPixelX() const { return scale_.twipsPerPixelX(); }
float Win32Screen::twipsPerPixelY() const { return scale_.twipsPerPixelY(); }

}  // namespace platform::win32
