// The primary screen's size and pixel density.
#pragma once

#include "platform/platform.h"

namespace platform::win32 {

class Win32Screen final : public Screen {
public:
    int widthPixels() const override;
    int heightPixels() const override;
    float twipsPerPixelX() const override;
    float twipsPerPixelY() const override;
};

// Pixels per logical inch of the screen, as fonts are scaled by (96 unless the
// user chose a larger text size).
int screenDpiX();
int screenDpiY();

}  // namespace platform::win32
