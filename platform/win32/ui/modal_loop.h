// One modal showing of a window: its owner disabled, and the event loop run
// until the window ends the showing by going away.
#pragma once

#include <windows.h>

namespace platform::win32 {

// On the stack of the showing, with the window's pointer to it in `holder`:
// whichever goes first lets the other know, so that the window, and the object
// behind it, may be gone when the loop returns, and the loop gone when the
// window ends the showing later. A showing within a showing takes the pointer
// over, and the outer one is no longer the window's.
class ModalLoop {
public:
    explicit ModalLoop(ModalLoop*& holder) : holder_(&holder) {
        if (holder) holder->holder_ = nullptr;
        holder = this;
    }
    ~ModalLoop() {
        if (holder_) *holder_ = nullptr;
    }
    ModalLoop(const ModalLoop&) = delete;
    ModalLoop& operator=(const ModalLoop&) = delete;

    // Disables the owner of `window`, shows it and runs the event loop until end().
    void run(HWND window);
    // Gives the owner back its input; the loop returns after the message at hand.
    // The window's pointer is no longer the loop's to clear.
    void end();

private:
    void giveOwnerBack();

    ModalLoop** holder_;
    HWND disabledOwner_ = nullptr;
    bool ended_ = false;
};

}  // namespace platform::win32
