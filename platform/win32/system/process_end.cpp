#include "platform/win32/system/process_end.h"

#include "platform/win32/handles.h"

namespace platform::win32 {

namespace {

enum : LONG { kRunning = 0, kEndingAbnormally = 1, kEnding = 2 };

// Process-wide by nature: it is what every thread's way out agrees on.
LONG volatile state = kRunning;

// Enough for the end to run in on the thread that overflowed: it hands the
// end to a thread of its own (app/abnormal_end.cpp).
constexpr ULONG kRoomForTheEnd = 32 * 1024;

// ntdll's, Vista's and Wine's alike; not in the import libraries.
using NextThreadFn = LONG(NTAPI*)(HANDLE process, HANDLE thread, ACCESS_MASK access,
                                  ULONG attributes, ULONG flags, HANDLE* next);

// Every thread but this one, where it is: the window thread then acts on no
// input, not even a box's, and the worker copies no further. Thread by thread
// through the system's own list, with no snapshot and nothing from the heap,
// which may be what failed; a thread started meanwhile comes last in the
// list, and one of the program's own that starts after stops in
// runOwnThread. The function is looked up while the others still run, so
// none of them holds the loader's lock. The box that follows runs on a new
// thread.
void holdOtherThreads() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto nextThread = reinterpret_cast<NextThreadFn>(reinterpret_cast<void (*)()>(
        ntdll ? GetProcAddress(ntdll, "NtGetNextThread") : nullptr));
    if (!nextThread) return;
    const DWORD self = GetCurrentThreadId();
    UniqueHandle thread;
    for (HANDLE next = nullptr;
         nextThread(GetCurrentProcess(), thread.get(),
                    THREAD_SUSPEND_RESUME | THREAD_QUERY_LIMITED_INFORMATION, 0, 0, &next) >= 0;) {
        thread = UniqueHandle(next);
        if (GetThreadId(next) != self) SuspendThread(next);
    }
}

bool endingAbnormally() {
    return InterlockedCompareExchange(&state, kRunning, kRunning) == kEndingAbnormally;
}

}  // namespace

bool beginAbnormalEnd() {
    if (InterlockedCompareExchange(&state, kEndingAbnormally, kRunning) != kRunning) return false;
    holdOtherThreads();
    return true;
}

UINT endingWith(UINT exitCode) {
    if (InterlockedCompareExchange(&state, kEnding, kRunning) == kEndingAbnormally)
        for (;;) Sleep(INFINITE);
    return exitCode;
}

void exitProcess(UINT exitCode) { ExitProcess(endingWith(exitCode)); }

void keepRoomForTheEnd() {
    ULONG room = kRoomForTheEnd;
    (void)SetThreadStackGuarantee(&room);
}

DWORD WINAPI runOwnThread(void* start) {
    const ThreadStart& own = *static_cast<const ThreadStart*>(start);
    keepRoomForTheEnd();
    if (endingAbnormally())
        for (;;) Sleep(INFINITE);
    return own.run(own.context);
}

}  // namespace platform::win32
