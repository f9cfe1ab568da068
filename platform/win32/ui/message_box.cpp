#include "platform/win32/ui/message_box.h"

#include "platform/win32/system/text.h"

namespace platform::win32 {

bool quitPending() {
    MSG message;
    return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}

MessageResult showMessageBox(HWND owner, const std::string& text, const std::string& title,
                             MessageStyle style) {
    const int answer =
        MessageBoxW(owner, toWide(text).c_str(), toWide(title).c_str(), static_cast<UINT>(style));
    // A WM_QUIT ends the box's own loop, and the system gives the box's
    // default answer as if it had been pressed: a confirmation nobody gave.
    if (quitPending()) return MessageResult::Other;
    switch (answer) {
        case IDOK:
            return MessageResult::Ok;
        case IDCANCEL:
            return MessageResult::Cancel;
        default:
            return MessageResult::Other;
    }
}

}  // namespace platform::win32
