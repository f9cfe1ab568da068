// The setup's windows, labels, drawing boxes and timers on Win32.
#pragma once

#include <windows.h>

#include <stdexcept>

#include "platform/platform.h"
#include "platform/win32/message_window.h"

namespace platform::win32 {

// A window the setup cannot go on without could not be made. The interface
// has no error value for that, and nothing can be shown in such a window, so
// wWinMain catches it and says so in a message box of its own.
class WindowCreationError : public std::runtime_error {
public:
    explicit WindowCreationError(Error error)
        : std::runtime_error(error.description), error_(std::move(error)) {}
    const Error& error() const { return error_; }

private:
    Error error_;
};

class Win32Ui final : public Ui {
public:
    explicit Win32Ui(HINSTANCE instance);

    std::unique_ptr<Window> createTitleWindow(Colour back, Handler onActivate) override;
    std::unique_ptr<Window> createProgressWindow(Window& owner) override;
    std::unique_ptr<Label> createLabel(Window& window, const FontSpec& font, Colour text) override;
    std::unique_ptr<DrawingBox> createDrawingBox(Window& window) override;
    std::unique_ptr<Timer> createTimer(Window& window, int intervalMs, Handler onTick) override;

private:
    HINSTANCE instance_;
    WindowClass titleOwnerClass_;
    WindowClass titleClass_;
    WindowClass progressClass_;
    WindowClass pictureClass_;
};

}  // namespace platform::win32
