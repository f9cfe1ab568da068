#include "platform/win32/ui/mouse_pointer.h"

namespace platform::win32 {

namespace {

HCURSOR cursorFor(MousePointer pointer) {
    return LoadCursorW(nullptr, pointer == MousePointer::Hourglass ? IDC_WAIT : IDC_ARROW);
}

bool cursorInClientArea(HWND window) {
    POINT at;
    if (!GetCursorPos(&at)) return false;
    // Not WindowFromPoint, which passes over a disabled window, as this one is
    // while a modal window is up.
    if (ChildWindowFromPointEx(GetDesktopWindow(), at, CWP_SKIPINVISIBLE) != window) return false;
    RECT client;
    GetClientRect(window, &client);
    ScreenToClient(window, &at);
    return PtInRect(&client, at);
}

}  // namespace

void WindowPointer::set(HWND window, MousePointer pointer) {
    pointer_ = pointer;
    // WM_SETCURSOR comes only when the mouse moves; the user should see the
    // change without moving it.
    if (window && cursorInClientArea(window)) SetCursor(cursorFor(pointer));
}

bool WindowPointer::onSetCursor(HWND window, WPARAM wParam, LPARAM lParam) const {
    const int hit = static_cast<short>(LOWORD(lParam));
    if (hit == HTCLIENT) {
        SetCursor(cursorFor(pointer_));
        return true;
    }
    // Over a disabled window the hit test is HTERROR; the default handling
    // beeps at a click, and then the hourglass goes back up.
    if (hit == HTERROR && pointer_ == MousePointer::Hourglass) {
        DefWindowProcW(window, WM_SETCURSOR, wParam, lParam);
        SetCursor(cursorFor(pointer_));
        return true;
    }
    return false;
}

}  // namespace platform::win32
