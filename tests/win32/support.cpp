// Helpers for the Win32 tests under Wine.
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/win32/system/text.h"

namespace g6test {

// Gives the tests their sandbox settings, their waiting and the end of their run. Screen and
// density come from the environment, with defaults of 1024x768 and 96; a size of "800x600" gives
// 800 by 600. pumpUntil is the only wait loop, and pumpFor calls it with a condition on the clock.
// Both have to run on the thread that owns the windows, as a message queue belongs to one thread.
SIZE sandboxScreen() {
    SIZE size{1024, 768};
    if (const char* asked = std::getenv("JIMORU_WINE_SIZE"))
        std::sscanf(asked, "%ldx%ld", &size.cx, &size.cy);
    return size;
}

int sandboxDpi() {
    const char* asked = std::getenv("JIMORU_WINE_DPI");
    return asked ? std::atoi(asked) : 96;
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    // The condition is tested before the time left, so one that already holds succeeds even with a
    // zero deadline.
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // Waits at most 50 ms at a time, so a condition that changes without any message is still
        // noticed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                  static_cast<DWORD>(std::min<long long>(left.count(), 50)),
                                  QS_ALLINPUT);
        MSG message;
        // Empties the queue, because the wait above wakes only for input that has arrived since
        // the queue was last looked at.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

void pumpFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    // The extra second lets the clock condition end the wait rather than the deadline.
    pumpUntil([&] { return std::chrono::steady_clock::now() >= end; },
              time + std::chrono::seconds(1));
}

COLORREF pixelAt(HWND window, int x, int y) {
    const HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return colour;
}

std::string className(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return platform::win32::toUtf8(name);
}

int runAllTests() {
    const int failed = RUN_ALL_TESTS();
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    // A failure outranks a skip, so its code is returned unchanged.
    if (failed != 0 || run.skipped_test_count() == 0) return failed;
    // ctest tells that a test skipped, but not why.
    for (int s = 0; s < run.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *run.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& test = *suite.GetTestInfo(t);
            const testing::TestResult& result = *test.result();
            for (int p = 0; p < result.total_part_count(); ++p)
                if (result.GetTestPartResult(p).skipped())
                    std::fprintf(stderr, "SKIPPED %s.%s: %s\n", suite.name(), test.name(),
                                 result.GetTestPartResult(p).message());
        }
    }
    return JIMORU_SKIP_RETURN_CODE;
}

std::string readWholeFile(const std::wstring& path) {
    // Sharing for writing allows the file to be opened while another handle still has it open to
    // write.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    return bytes;
}

}  // namespace g6test
