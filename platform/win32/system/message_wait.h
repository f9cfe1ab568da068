// Waiting for something outside the program on the window thread: its
// windows are handled all the while, so they paint, show their mouse pointer
// and are never reported as not responding.
#pragma once

#include <windows.h>

namespace platform::win32 {

// Until `handle` is signalled; false where the wait itself failed
// (GetLastError() says why). A WM_QUIT that comes meanwhile is posted again
// for the loop outside.
bool waitPumpingMessages(HANDLE handle);

}  // namespace platform::win32
