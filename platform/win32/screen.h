// The primary screen's size and twips per pixel, in the pixels of one scale.
#pragma once

#include "platform/platform.h"
#include "platform/win32/density.h"

namespace platform::win32 {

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
