// No WS_SYSMENU: no icon and no close box, as a window with its control box
// turned off looks.
#include "platform/win32/ui/progress_window.h"

namespace platform::win32 {

ProgressWindow::ProgressWindow()
    : Win32Window(GetSysColorBrush(COLOR_BTNFACE), SW_SHOW, PixelScale::designedAt96Dpi()) {}

ProgressWindow::~ProgressWindow() { unload(); }

Result<std::unique_ptr<ProgressWindow>> ProgressWindow::create(HINSTANCE instance,
                                                              const wchar_t* windowClass,
                                                              HWND owner) {
    auto window = std::make_unique<ProgressWindow>();
    // A popup's size and place come from the sequence before it is shown.
    if (auto created = window->createWindow(WS_EX_DLGMODALFRAME, windowClass,
                                            WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN,
                                            RECT{0, 0, 200, 100}, owner, instance);
        !created)
        return std::unexpected(created.error());
    return window;
}

}  // namespace platform::win32
