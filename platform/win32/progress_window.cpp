// No WS_SYSMENU: no icon and no close box, as a window with its control box
// turned off looks.
#include "platform/win32/progress_window.h"

namespace platform::win32 {

ProgressWindow::ProgressWindow() : FormWindow(GetSysColorBrush(COLOR_BTNFACE), SW_SHOW) {}

ProgressWindow::~ProgressWindow() { unload(); }

Result<std::unique_ptr<ProgressWindow>> ProgressWindow::create(HINSTANCE instance, HWND owner) {
    auto window = std::make_unique<ProgressWindow>();
    // A popup's size and place come from the sequence before it is shown.
    if (auto created = window->createWindow(WS_EX_DLGMODALFRAME, kProgressClass,
                                            WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN,
                                            RECT{0, 0, 200, 100}, owner, instance);
        !created)
        return std::unexpected(created.error());
    return window;
}

LRESULT ProgressWindow::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Alt+F4 still reaches a window without a close box; closing it must give
    // activation back to the owner, as unload() does.
    if (message == WM_CLOSE) {
        unload();
        return 0;
    }
    return FormWindow::handleMessage(hwnd, message, wParam, lParam);
}

}  // namespace platform::win32
