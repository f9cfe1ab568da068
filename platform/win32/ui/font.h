// Fonts for the labels: the face asked for or an installed Mincho in its
// place, sized in points at the screen's real pixel density.
#pragma once

#include <string>

#include "platform/platform.h"
#include "platform/win32/handles.h"

namespace platform::win32 {

struct MadeFont {
    UniqueFont font;
    std::wstring face;  // as the font system reports it
    int pixelHeight = 0;
};

// Character height in pixels for a size in points, and back.
int pixelHeightFor(float points, int dpi);
float pointsFor(int pixelHeight, int dpi);

// `face` where it is installed, otherwise the first installed Japanese Mincho;
// `face` itself where there is none of those either.
std::wstring availableFace(const std::wstring& face);

MadeFont makeFont(const FontSpec& request, int dpi);

}  // namespace platform::win32
