/*
 * Blocks the calling thread on one handle while still dispatching its window messages, and keeps
 * the quit request and error code for the caller.
 */
#include "platform/win32/system/message_wait.h"

namespace platform::win32 {

bool waitPumpingMessages(HANDLE handle) {
    bool quit = false;
    WPARAM quitCode = 0;
    bool waited = true;
    for (;;) {
        // MWMO_INPUTAVAILABLE: also wakes for input already in the queue that
        // an earlier look at it left there.
        const DWORD woken =
            MsgWaitForMultipleObjectsEx(1, &handle, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0) break;
        // With one handle, WAIT_OBJECT_0 + 1 means messages are waiting; other results,
        // WAIT_FAILED included, end the wait.
        if (woken != WAIT_OBJECT_0 + 1) {
            waited = false;
            break;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                quitCode = message.wParam;
                // Posting it again here would make this loop fetch it at once, without end.
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // Saved first, since PostQuitMessage may overwrite it.
    const DWORD code = GetLastError();
    if (quit) PostQuitMessage(static_cast<int>(quitCode));
    SetLastError(code);
    return waited;
}

}  // namespace platform::win32
