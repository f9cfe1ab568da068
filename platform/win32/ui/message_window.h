// The window procedure trampoline: routes each message of a window to the C++
// object that created it, and registers the window classes that use it.
#pragma once

#include <windows.h>

#include "platform/platform.h"

namespace platform::win32 {

class MessageWindow {
public:
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // Null once the window has been destroyed.
    HWND hwnd() const { return hwnd_; }

protected:
    MessageWindow() = default;
    // Destroys a window still there without calling back into the object,
    // whose derived parts are already gone by now.
    virtual ~MessageWindow();

    Status createWindow(DWORD exStyle, const wchar_t* className, DWORD style, RECT bounds,
                        HWND parent, HINSTANCE instance);

    // Takes the handle as a parameter: a handler may destroy the window, after
    // which hwnd() is null.
    virtual LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // At WM_NCDESTROY, once hwnd() is null.
    virtual void onDestroyed() {}

private:
    friend class WindowClass;
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
};

// A window class registered for as long as this object lives.
class WindowClass {
public:
    // Windows of a class with a procedure of its own have no MessageWindow
    // behind them.
    WindowClass(HINSTANCE instance, const wchar_t* name, HBRUSH background,
                WNDPROC procedure = &MessageWindow::windowProc);
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;
    ~WindowClass();

    // Whether the class is there to create windows of, and why not.
    Status registered() const;
    // What CreateWindowExW takes for this class: its atom.
    const wchar_t* name() const { return MAKEINTATOM(atom_); }

private:
    HINSTANCE instance_;
    ATOM atom_ = 0;
    DWORD error_ = 0;
};

}  // namespace platform::win32
