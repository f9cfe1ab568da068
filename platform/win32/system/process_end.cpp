#include "platform/win32/system/process_end.h"

namespace platform::win32 {

namespace {

enum : LONG { kRunning = 0, kEndingAbnormally = 1, kEnding = 2 };

// Process-wide by nature: it is what every thread's way out agrees on.
LONG volatile state = kRunning;

}  // namespace

bool beginAbnormalEnd() {
    return InterlockedCompareExchange(&state, kEndingAbnormally, kRunning) == kRunning;
}

UINT endingWith(UINT exitCode) {
    if (InterlockedCompareExchange(&state, kEnding, kRunning) == kEndingAbnormally)
        for (;;) Sleep(INFINITE);
    return exitCode;
}

void exitProcess(UINT exitCode) { ExitProcess(endingWith(exitCode)); }

}  // namespace platform::win32
