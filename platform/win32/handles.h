// The owners of every kind of handle the Win32 layer holds.
#pragma once

#include <windows.h>

#include "platform/win32/unique_handle.h"

namespace platform::win32 {

// Anything CloseHandle ends: files, the single-instance mutex.
using UniqueHandle = Unique<HANDLE, &CloseHandle>;
using UniqueFile = UniqueHandle;
using UniqueFind = Unique<HANDLE, &FindClose>;
using UniqueKey = Unique<HKEY, &RegCloseKey>;
using UniqueLocal = Unique<HLOCAL, &LocalFree>;
using UniqueWindow = Unique<HWND, &DestroyWindow>;

using UniqueFont = Unique<HFONT, &DeleteObject>;
using UniqueBrush = Unique<HBRUSH, &DeleteObject>;

inline void releaseScreenDc(HDC dc) { ReleaseDC(nullptr, dc); }
// GetDC(nullptr): the whole screen, for measuring and for its pixel density.
using ScreenDc = Unique<HDC, &releaseScreenDc>;

}  // namespace platform::win32
