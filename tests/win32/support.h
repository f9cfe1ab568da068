// What the Win32 tests share: the sandbox they were started in, waiting on
// the message loop, and reading pixels back.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

namespace g6test {

// The screen the sandbox was asked for (JIMORU_WINE_SIZE, JIMORU_WINE_DPI).
SIZE sandboxScreen();
int sandboxDpi();

// Runs the message loop until `done` or the deadline; false on the deadline.
// Generous by default: a slow two-core machine runs several Wine sandboxes.
bool pumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds deadline = std::chrono::seconds(30));
// Lets messages already due be handled.
void pumpFor(std::chrono::milliseconds time);

COLORREF pixelAt(HWND window, int x, int y);  // in client pixels

std::string className(HWND window);

// The bytes of the file at `path` (a form the file functions take), or
// "<missing>" where it cannot be opened.
std::string readWholeFile(const std::wstring& path);

// RUN_ALL_TESTS(), but a run in which a test skipped and none failed ends
// with the code that ctest shows as skipped (SKIP_RETURN_CODE), not passed.
int runAllTests();

}  // namespace g6test
