// Ends itself one way, under the setup's own handling of an abnormal end:
//   abnormal_end_probe.exe WAY [box|unhandled|silent] [LOG]
// WAY is one of the ways below. With "box" the unexpected-error box reports
// it first; with "unhandled" the handlers are not installed at all, to show
// what a program without them gets. With LOG, a log is open there meanwhile.
// An unknown way ends with 2; "stack_guard" ends with the stack cookies' guard.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <string>

#include "app/abnormal_end.h"
#include "platform/win32/files/log_file.h"
#include "platform/win32/handles.h"
#include "platform/win32/system/process_end.h"
#include "platform/win32/system/text.h"

namespace {

int* volatile nowhere = nullptr;

DWORD WINAPI faultOnAThread(void*) {
    *nowhere = 1;
    return 0;
}

DWORD WINAPI faultSoon(void*) {
    Sleep(200);
    *nowhere = 1;
    return 0;
}

volatile int bottomless = -1;  // no depth stops it

int overflow(int depth) {
    if (depth == bottomless) return 0;
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return overflow(depth + 1) + frame[0];  // not a tail call
}

volatile std::size_t past = 64;  // well past the cookie and the return address

// Overwrites its own frame, and the stack cookie checked before the return
// stops it there; without one it would return into the bytes written.
[[gnu::noinline]] int smashStack() {
    char buffer[8];
    std::memset(buffer, 'x', past);
    return buffer[0];
}

DWORD WINAPI overflowOnAThread(void*) { return static_cast<DWORD>(overflow(0)); }

}  // namespace

extern "C" std::uintptr_t __stack_chk_guard;  // app/stack_cookie.cpp

namespace {

// Goes on writing to the log until it is stopped.
DWORD WINAPI keepLogging(void* log) {
    for (;;) {
        (void)static_cast<platform::LogFile*>(log)->appendLine("作業中");
        Sleep(10);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring way = argv[1];
    const std::wstring mode = argc > 2 ? argv[2] : L"";
    if (mode != L"unhandled") app::handleAbnormalEnds(mode == L"box");
    platform::win32::Win32LogFiles logs;
    auto log = argc > 3 ? logs.openForAppend(platform::win32::toUtf8(argv[3]), {}, "開始")
                        : std::unexpected(platform::Error{});

    if (way == L"uncaught_exception") throw 42;
    if (way == L"terminate") std::terminate();
    if (way == L"library_failure") return std::string("G6").at(way.size());
    if (way == L"allocation") {
        volatile std::size_t size = ~std::size_t{0} - 4096;
        const char* never = new char[size];
        return never[0];
    }
    if (way == L"abort") std::abort();
    if (way == L"access_violation") return *nowhere = 1;
    if (way == L"access_violation_on_a_thread") {
        const HANDLE thread = CreateThread(nullptr, 0, faultOnAThread, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        return 0;
    }
    // The main thread goes on to its end meanwhile, as the setup's sequence
    // would while another thread faults.
    if (way == L"access_violation_beside_the_end") {
        CloseHandle(CreateThread(nullptr, 0, faultSoon, nullptr, 0, nullptr));
        Sleep(1000);
        return static_cast<int>(platform::win32::endingWith(0));
    }
    if (way == L"division_by_zero") {
        volatile int six = 6, zero = 0;  // not 1: GCC divides 1 by a number without dividing
        return six / zero;
    }
    if (way == L"stack_overflow") return overflow(0);
    if (way == L"stack_smash") return smashStack();
    if (way == L"stack_guard") return static_cast<int>(__stack_chk_guard);
    // A thread of the program's own, started as they all are, and one that is
    // not, with no room kept for the end.
    if (way == L"stack_overflow_on_a_thread") {
        const platform::win32::JoinedThread thread(overflowOnAThread, nullptr);
        return 0;
    }
    if (way == L"stack_overflow_on_another_thread") {
        const HANDLE thread = CreateThread(nullptr, 0, overflowOnAThread, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        return 0;
    }
    // Another thread at work meanwhile: held from the moment the end begins.
    if (way == L"access_violation_beside_a_busy_thread" && log) {
        CloseHandle(CreateThread(nullptr, 0, keepLogging, log->get(), 0, nullptr));
        Sleep(300);
        return *nowhere = 1;
    }
    return 2;
}
