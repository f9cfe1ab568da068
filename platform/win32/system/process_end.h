// The one latch every way out of the process passes: the abnormal end
// (app/abnormal_end.cpp, code 12) and every ordinary end. Whichever comes
// first decides the exit code, so that once an abnormal end has begun on any
// thread, the sequence finishing meanwhile on another cannot end the process
// with a code of its own.
#pragma once

#include <windows.h>

namespace platform::win32 {

// Whether this caller's abnormal end is the first way out: false where an
// abnormal end is under way already or the process is ending.
bool beginAbnormalEnd();

// `exitCode`, once the process is ending with it. Where an abnormal end has
// begun this never returns: that end ends the process.
UINT endingWith(UINT exitCode);

// ExitProcess through the latch.
[[noreturn]] void exitProcess(UINT exitCode);

}  // namespace platform::win32
