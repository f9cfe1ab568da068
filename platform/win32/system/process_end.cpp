#include "platform/win32/system/process_end.h"

#include <tlhelp32.h>

#include "platform/win32/handles.h"

namespace platform::win32 {

namespace {

enum : LONG { kRunning = 0, kEndingAbnormally = 1, kEnding = 2 };

// Process-wide by nature: it is what every thread's way out agrees on.
LONG volatile state = kRunning;

// Enough for the end to run in on the thread that overflowed: it hands the
// end to a thread of its own (app/abnormal_end.cpp).
constexpr ULONG kRoomForTheEnd = 32 * 1024;

// Every thread but this one, where it is: the window thread then acts on no
// input, not even a box's, and the worker copies no further. The snapshot is
// taken while the others still run, so none of them holds a lock it waits
// for; a thread of the program's own that starts after it stops in
// runOwnThread. The box that follows runs on a new thread.
void holdOtherThreads() {
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot) return;
    const DWORD process = GetCurrentProcessId();
    const DWORD self = GetCurrentThreadId();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID != process || entry.th32ThreadID == self) continue;
        const UniqueHandle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
        if (thread) SuspendThread(thread.get());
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
