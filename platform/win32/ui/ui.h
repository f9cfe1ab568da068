// The setup's windows, labels, drawing boxes and timers on Win32.
#pragma once

#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/ui/message_window.h"

namespace platform::win32 {

class Win32Ui final : public Ui {
public:
    // The window classes are named after the program, `program`_Form1 and so
    // on, so that a window tells which edition it belongs to.
    Win32Ui(HINSTANCE instance, const std::wstring& program);

    Result<std::unique_ptr<Window>> createTitleWindow(Colour back, Handler onActivate) override;
    Result<std::unique_ptr<Window>> createProgressWindow(Window& owner) override;
    std::unique_ptr<Label> createLabel(Window& window, const FontSpec& font, Colour text) override;
    Result<std::unique_ptr<DrawingBox>> createDrawingBox(Window& window) override;
    std::unique_ptr<Timer> createTimer(Window& window, int intervalMs, Handler onTick) override;
    MessageResult messageBox(const std::string& text, const std::string& title,
                             MessageStyle style) override;

private:
    HINSTANCE instance_;
    WindowClass titleOwnerClass_;
    WindowClass titleClass_;
    WindowClass progressClass_;
    WindowClass pictureClass_;
};

}  // namespace platform::win32
