// The title window covers the monitor, task bar included, from the moment it
// is created, so the sequence can scale the title to it before showing it.
#include "platform/win32/ui/title_window.h"

#include "platform/win32/system/errors.h"

namespace platform::win32 {

namespace {

// Takes rcMonitor, the whole monitor, and not rcWork, which leaves out the task bar. The point 0,
// 0 lies on the primary monitor; should the query fail, the primary screen's metrics give the same
// kind of rectangle.
RECT primaryMonitor() {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (monitor && GetMonitorInfoW(monitor, &info)) return info.rcMonitor;
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

}  // namespace

// The base is initialised before the members, so it reads the brush handle while `back` still
// holds it. Moving the brush into back_ then keeps that same handle alive for as long as the
// window object.
TitleWindow::TitleWindow(UniqueBrush back, Handler onActivate)
    : Win32Window(back.get(), SW_SHOWMAXIMIZED, PixelScale::screen()),
      back_(std::move(back)),
      onActivate_(std::move(onActivate)) {}

// Called here, while back_, onActivate_ and owner_ still exist; members are destroyed only after
// this body.
TitleWindow::~TitleWindow() { unload(); }

Result<std::unique_ptr<TitleWindow>> TitleWindow::create(HINSTANCE instance,
                                                         const wchar_t* ownerClass,
                                                         const wchar_t* titleClass, Colour back,
                                                         Handler onActivate) {
    UniqueBrush brush(CreateSolidBrush(back));  // 0x00BBGGRR is a COLORREF already
    if (!brush) return std::unexpected(systemError(GetLastError()));
    auto window = std::make_unique<TitleWindow>(std::move(brush), std::move(onActivate));

    // Made first, because the title window needs its handle as owner. It has no size and is not
    // shown. If a later step fails, returning destroys `window`, and owner_ with it.
    window->owner_.reset(CreateWindowExW(0, ownerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                         nullptr, instance, nullptr));
    if (!window->owner_) return std::unexpected(systemError(GetLastError()));

    if (auto created = window->createWindow(0, titleClass, WS_POPUP | WS_CLIPCHILDREN,
                                            primaryMonitor(), window->owner_.get(), instance);
        !created)
        return std::unexpected(created.error());
    return window;
}

LRESULT CALLBACK TitleWindow::ownerProcedure(HWND hwnd, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_CLOSE) return 0;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT TitleWindow::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ACTIVATE: {
            // The base class handles the message before the handler runs, and its result is kept
            // in a local, since the object may be gone afterwards.
            const LRESULT result = Win32Window::handleMessage(hwnd, message, wParam, lParam);
            // The low word tells how the window was activated; the high word holds its minimised
            // state and must not be compared.
            if (LOWORD(wParam) != WA_INACTIVE && onActivate_) {
                const Handler activated = onActivate_;  // it may unload this window
                activated();
            }
            return result;
        }
        default:
            return Win32Window::handleMessage(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform::win32
