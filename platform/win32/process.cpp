// ExitProcess rather than a return through wWinMain: the setup ends from deep
// inside its own sequence.
#include "platform/win32/process.h"

#include <windows.h>

namespace platform::win32 {

void Win32Process::end(int exitCode) { ExitProcess(static_cast<UINT>(exitCode)); }

}  // namespace platform::win32
