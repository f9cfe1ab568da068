// Owners for the GDI objects and device contexts the windows use.
#pragma once

#include <windows.h>

#include "platform/win32/unique_handle.h"

namespace platform::win32 {

using UniqueFont = Unique<HFONT, &DeleteObject>;
using UniqueBrush = Unique<HBRUSH, &DeleteObject>;

inline void releaseScreenDc(HDC dc) { ReleaseDC(nullptr, dc); }
// GetDC(nullptr): the whole screen, for measuring and for its pixel density.
using ScreenDc = Unique<HDC, &releaseScreenDc>;

}  // namespace platform::win32
