// Read each time, since the user may change the density while the setup runs.
#include "platform/win32/ui/density.h"

#include <windows.h>

#include "platform/win32/handles.h"

namespace platform::win32 {

namespace {

int screenCaps(int index) {
    // Where there is no screen DC, or the value is not positive, 96 is returned, so the divisions
    // by a density below never meet a zero.
    const ScreenDc screen(GetDC(nullptr));
    const int value = screen ? GetDeviceCaps(screen.get(), index) : 0;
    return value > 0 ? value : USER_DEFAULT_SCREEN_DPI;
}

int twipsToPixels(float twips, int dpi) {
    return rounded(twips / twipsPerPixel(dpi));
}

}  // namespace

int screenDpiX() { return screenCaps(LOGPIXELSX); }
int screenDpiY() { return screenCaps(LOGPIXELSY); }

// 15 at 96 DPI, 12 at 120. `dpi` must not be 0.
float twipsPerPixel(int dpi) { return 1440.0f / static_cast<float>(dpi); }

// Out of line, so that the value is a float, as lroundf's argument is, and
// not the wider one the x87 computed it in. A float plus a half is exact in
// a double.
[[gnu::noinline]] int rounded(float value) {
    const double exact = value;
    return static_cast<int>(value < 0 ? exact - 0.5 : exact + 0.5);
}

int PixelScale::dpiX() const { return at96_ ? USER_DEFAULT_SCREEN_DPI : screenDpiX(); }
int PixelScale::dpiY() const { return at96_ ? USER_DEFAULT_SCREEN_DPI : screenDpiY(); }

// MulDiv rounds to the nearest, halves away from zero.
int PixelScale::toScreenX(int pixels) const {
    // At 120 DPI, 10 design pixels become 12.5 and so 13.
    return at96_ ? MulDiv(pixels, screenDpiX(), USER_DEFAULT_SCREEN_DPI) : pixels;
}
int PixelScale::toScreenY(int pixels) const {
    return at96_ ? MulDiv(pixels, screenDpiY(), USER_DEFAULT_SCREEN_DPI) : pixels;
}
int PixelScale::fromScreenX(int pixels) const {
    // Not an exact inverse, as both ways round: at 120 DPI, screen pixel 12 gives 10, which goes
    // back to 13. Repeated conversion can therefore shift a position.
    return at96_ ? MulDiv(pixels, USER_DEFAULT_SCREEN_DPI, screenDpiX()) : pixels;
}
int PixelScale::fromScreenY(int pixels) const {
    return at96_ ? MulDiv(pixels, USER_DEFAULT_SCREEN_DPI, screenDpiY()) : pixels;
}

int PixelScale::twipsToScreenX(float twips) const {
    // Rounds twice for a 96-DPI design, first to its own pixels and then to the screen's. At 120
    // DPI, 100 twips become 7 and then 9, where a direct division by 12 would give 8.
    return toScreenX(twipsToPixels(twips, dpiX()));
}
int PixelScale::twipsToScreenY(float twips) const {
    return toScreenY(twipsToPixels(twips, dpiY()));
}
float PixelScale::screenToTwipsX(int pixels) const {
    // Rounded to a whole design pixel before it becomes twips: 9 screen pixels at 120 DPI give 7,
    // so 105 twips.
    return static_cast<float>(fromScreenX(pixels)) * twipsPerPixelX();
}
float PixelScale::screenToTwipsY(int pixels) const {
    return static_cast<float>(fromScreenY(pixels)) * twipsPerPixelY();
}

// Read each time, since the user may change the screen while the setup runs.
int Win32Screen::widthPixels() const { return scale_.fromScreenX(GetSystemMetrics(SM_CXSCREEN)); }
int Win32Screen::heightPixels() const {
    // In the scale's pixels: 1080 at 120 DPI reads as 864 for a 96-DPI design.
    return scale_.fromScreenY(GetSystemMetrics(SM_CYSCREEN));
}
float Win32Screen::twipsPerPixelX() const { return scale_.twipsPerPixelX(); }
float Win32Screen::twipsPerPixelY() const { return scale_.twipsPerPixelY(); }

}  // namespace platform::win32
