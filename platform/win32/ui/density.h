// Pixel density, said once: twips per pixel, and the scaling of a window
// designed at 96 DPI to the screen's real density.
#pragma once

#include "platform/platform.h"

namespace platform::win32 {

// Pixels per logical inch of the screen, as fonts are scaled by (96 unless the
// user chose a larger text size).
int screenDpiX();
int screenDpiY();

// 1440 twips make an inch.
float twipsPerPixel(int dpi);

// The nearest whole number, halves away from zero, as std::lround gives it,
// without the runtime's lroundf and the errno it brings.
int rounded(float value);

// The pixels a window is written in. A window designed at 96 DPI has pixels
// of a 96-DPI screen, which become D/96 screen pixels, rounded: what the
// system does for a program that knows nothing of densities, and what it no
// longer does for this one, which declares itself aware of them. Any other
// window has the screen's own pixels.
class PixelScale {
public:
    static PixelScale screen() { return PixelScale(false); }
    static PixelScale designedAt96Dpi() { return PixelScale(true); }

    int toScreenX(int pixels) const;
    int toScreenY(int pixels) const;
    int fromScreenX(int pixels) const;
    int fromScreenY(int pixels) const;

    // Twips per pixel of this scale: 15 for a window designed at 96 DPI.
    float twipsPerPixelX() const { return twipsPerPixel(dpiX()); }
    float twipsPerPixelY() const { return twipsPerPixel(dpiY()); }
    int twipsToScreenX(float twips) const;
    int twipsToScreenY(float twips) const;
    float screenToTwipsX(int pixels) const;
    float screenToTwipsY(int pixels) const;

private:
    explicit PixelScale(bool at96) : at96_(at96) {}
    int dpiX() const;
    int dpiY() const;

    bool at96_;
};

// The primary screen's size and twips per pixel, in the pixels of one scale.
class Win32Screen final : public Screen {
public:
    explicit Win32Screen(PixelScale scale) : scale_(scale) {}

    int widthPixels() const override;
    int heightPixels() const override;
    float twipsPerPixelX() const override;
    float twipsPerPixelY() const override;

private:
    PixelScale scale_;
};

}  // namespace platform::win32
