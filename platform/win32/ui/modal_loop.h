// One modal showing of a window: its owner disabled, and the event loop run
// until the window ends the showing by going away.
#pragma once

#include <windows.h>

namespace platform::win32 {

// Held through a shared_ptr by both the window and the running loop, so that
// the window, and the object behind it, may be gone when the loop returns.
class ModalLoop {
public:
    ModalLoop() = default;
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;

    // Disables the owner of `window`, shows it and runs the event loop until end().
    void run(HWND window);
    // Gives the owner back its input; the loop returns after the message at hand.
    void end();

private:
    HWND disabledOwner_ = nullptr;
    bool ended_ = false;
};

}  // namespace platform::win32
