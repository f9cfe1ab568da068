/*
 * Runs a nested message loop for one window with its owner disabled, until end() or WM_QUIT.
 */
#include "platform/win32/ui/modal_loop.h"

namespace platform::win32 {

void ModalLoop::run(HWND window) {
    const HWND owner = GetWindow(window, GW_OWNER);
    // An owner already disabled is not recorded, so this showing will not enable what something
    // else disabled.
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        disabledOwner_ = owner;
    }
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    UpdateWindow(window);

    MSG message;
    while (!ended_) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // GetMessageW has taken WM_QUIT off the queue, so it is posted again.
        if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));  // for the outer loop
        if (got == 0 || got == -1) break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    giveOwnerBack();
}

void ModalLoop::end() {
    holder_ = nullptr;
    giveOwnerBack();
}

void ModalLoop::giveOwnerBack() {
    ended_ = true;
    if (disabledOwner_) EnableWindow(disabledOwner_, TRUE);
    disabledOwner_ = nullptr;
}

}  // namespace platform::win32
