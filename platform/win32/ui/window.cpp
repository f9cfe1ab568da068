// Behaviour common to the setup's top-level windows.
#include "platform/win32/ui/window.h"

#include "platform/win32/handles.h"
#include "platform/win32/system/text.h"
#include "platform/win32/ui/message_box.h"

namespace platform::win32 {

Win32Window::Win32Window(HBRUSH background, int showCommand, PixelScale scale)
    : background_(background), showCommand_(showCommand), scale_(scale) {}

Win32Window::~Win32Window() {
    unload();
    endModal();
}

int Win32Window::clientWidth() const {
    RECT client{};
    if (hwnd()) GetClientRect(hwnd(), &client);
    return scale_.fromScreenX(client.right - client.left);
}

void Win32Window::setCaption(const std::string& caption) {
    if (hwnd()) SetWindowTextW(hwnd(), toWide(caption).c_str());
}

void Win32Window::setOuterSize(TwipsSize size) {
    if (!hwnd()) return;
    SetWindowPos(hwnd(), nullptr, 0, 0, scale_.twipsToScreenX(size.width),
                 scale_.twipsToScreenY(size.height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

float Win32Window::outerWidth() const {
    RECT outer{};
    if (hwnd()) GetWindowRect(hwnd(), &outer);
    return scale_.screenToTwipsX(outer.right - outer.left);
}

float Win32Window::outerHeight() const {
    RECT outer{};
    if (hwnd()) GetWindowRect(hwnd(), &outer);
    return scale_.screenToTwipsY(outer.bottom - outer.top);
}

void Win32Window::setOuterPosition(TwipsPosition position) {
    if (!hwnd()) return;
    SetWindowPos(hwnd(), nullptr, scale_.twipsToScreenX(position.left),
                 scale_.twipsToScreenY(position.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::setMousePointer(MousePointer pointer) { pointer_.set(hwnd(), pointer); }

void Win32Window::repaint() {
    if (hwnd())
        RedrawWindow(hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Win32Window::showModeless() {
    if (!hwnd()) return;
    ShowWindow(hwnd(), showCommand_);
    UpdateWindow(hwnd());
}

void Win32Window::showModal() {
    if (!hwnd()) return;
    ModalLoop loop(modal_);
    loop.run(hwnd());  // by its end this window, and perhaps this object, may be gone
}

void Win32Window::endModal() {
    if (modal_) modal_->end();
    modal_ = nullptr;
}

void Win32Window::unload() {
    if (!hwnd()) return;
    // The owner first: with it still disabled, Windows would hand activation
    // to some other program's window instead of back to it.
    endModal();
    DestroyWindow(hwnd());
}

void Win32Window::onDestroyed() {
    endModal();
    session_.onDestroyed();
}

MessageResult Win32Window::messageBox(const std::string& text, const std::string& title,
                                      MessageStyle style) {
    return showMessageBox(hwnd(), text, title, style);
}

void Win32Window::exitOnSessionEnd(int exitCode, Handler lastWords) {
    session_.exitWith(exitCode, std::move(lastWords));
}

bool Win32Window::quitRequested() const { return quitPending(); }

std::unique_ptr<ShutdownBlock> Win32Window::holdShutdown(const std::string& reason) {
    return session_.hold(hwnd(), reason);
}

void Win32Window::paint(HWND hwnd) {
    const PaintScope paint(hwnd);
    if (!paint.dc()) return;
    FillRect(paint.dc(), &paint.area(), background_);
    labels_.paint(paint.dc());
}

LRESULT Win32Window::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT fills the background under the labels
        case WM_PAINT:
            paint(hwnd);
            return 0;
        case WM_SETCURSOR:
            if (pointer_.onSetCursor(hwnd, wParam, lParam)) return TRUE;
            break;
        case WM_QUERYENDSESSION:
            return session_.mayEnd() ? TRUE : FALSE;
        case WM_ENDSESSION:
            if (wParam) session_.onEnded();
            return 0;
        case WM_CLOSE:
            // Alt+F4 reaches even a window without a close box, and taskkill
            // without /F posts WM_CLOSE to every top-level window: the setup
            // alone decides when a window of its goes (see unload()).
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace platform::win32
