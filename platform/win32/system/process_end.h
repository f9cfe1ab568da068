// The one latch every way out of the process passes: the abnormal end
// (app/abnormal_end.cpp, code 12) and every ordinary end. Whichever comes
// first decides the exit code, so that once an abnormal end has begun on any
// thread, the sequence finishing meanwhile on another cannot end the process
// with a code of its own.
#pragma once

#include <windows.h>

namespace platform::win32 {

// Whether this caller's abnormal end is the first way out: false where an
// abnormal end is under way already or the process is ending. Where it is
// the first, every other thread of the process is held where it is before
// this returns, so that the state the end reports and leaves is the one at
// the fault, and its closing line is the log's last.
bool beginAbnormalEnd();

// `exitCode`, once the process is ending with it. Where an abnormal end has
// begun this never returns: that end ends the process.
UINT endingWith(UINT exitCode);

// ExitProcess through the latch.
[[noreturn]] void exitProcess(UINT exitCode);

// Room kept on the calling thread's stack for the end of a stack overflow:
// for each thread of the program's own, the first one's included.
void keepRoomForTheEnd();

// Where every thread of the program's own starts (JoinedThread): `start` is
// a ThreadStart. It keeps room for the end, and a thread that starts once an
// abnormal end has begun, too late to be held with the others, takes no step.
struct ThreadStart {
    LPTHREAD_START_ROUTINE run;
    void* context;
};
DWORD WINAPI runOwnThread(void* start);

}  // namespace platform::win32
