// The usual trampoline: `this` comes with WM_NCCREATE and lives in
// GWLP_USERDATA until WM_NCDESTROY.
#include "platform/win32/ui/message_window.h"

#include "platform/win32/system/errors.h"

namespace platform::win32 {

MessageWindow::~MessageWindow() {
    if (!hwnd_) return;
    // With the user data cleared, the messages DestroyWindow sends find no object in windowProc
    // and get the default handling.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
}

Status MessageWindow::createWindow(DWORD exStyle, const wchar_t* className, DWORD style,
                                   RECT bounds, HWND parent, HINSTANCE instance) {
    // Passing `this` last is what lets windowProc find the object at WM_NCCREATE. It also sets
    // hwnd_ there, so handlers that run during this call can already use hwnd(). The corners
    // become a size: 0, 0, 200, 100 makes a window 200 wide and 100 high.
    const HWND created = CreateWindowExW(exStyle, className, L"", style, bounds.left, bounds.top,
                                         bounds.right - bounds.left, bounds.bottom - bounds.top,
                                         parent, nullptr, instance, this);
    if (!created) return std::unexpected(systemError(GetLastError()));
    return {};
}

LRESULT CALLBACK MessageWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageWindow* self = nullptr;
    if (message == WM_NCCREATE) {
        self =
            static_cast<MessageWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE has stored the
    // object.
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);

    if (message == WM_NCDESTROY) {
        // Both links are cut before the hook runs. If onDestroyed() ends the object, its
        // destructor finds hwnd_ null and returns, and the last call here uses parameters only.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        self->onDestroyed();
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // Nothing after this call may touch `self`: a handler can end the object.
    return self->handleMessage(hwnd, message, wParam, lParam);
}

WindowClass::WindowClass(HINSTANCE instance, const wchar_t* name, HBRUSH background,
                         WNDPROC procedure)
    : instance_(instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The exe's own icon (resource 1), for the task switcher; none in the tests.
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    atom_ = RegisterClassExW(&wc);
    // Read at once, before another call can replace it, and kept because a constructor has no
    // Status to return; registered() reports it.
    if (!atom_) error_ = GetLastError();
}

WindowClass::~WindowClass() {
    if (atom_) UnregisterClassW(MAKEINTATOM(atom_), instance_);
}

Status WindowClass::registered() const {
    if (!atom_) return std::unexpected(systemError(error_));
    return {};
}

}  // namespace platform::win32
