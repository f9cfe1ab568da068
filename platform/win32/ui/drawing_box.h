// A child window (class <exe>_Picture) with the usual sunken border and
// button-face background, which keeps the boxes drawn in it.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/ui/density.h"
#include "platform/win32/ui/message_window.h"

namespace platform::win32 {

class Win32DrawingBox final : public MessageWindow, public DrawingBox {
public:
    // In `scale`, the pixels of the window it is on.
    static Result<std::unique_ptr<Win32DrawingBox>> create(HINSTANCE instance,
                                                           const wchar_t* windowClass,
                                                           HWND parent, PixelScale scale);
    explicit Win32DrawingBox(PixelScale scale) : scale_(scale) {}  // use create()

    void setBounds(Position position, Size size) override;
    void fillBox(Position from, Position to, Colour colour) override;

protected:
    LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Box {
        RECT area;  // in screen pixels
        Colour colour;
    };
    void paint(HWND hwnd) const;

    PixelScale scale_;
    std::vector<Box> boxes_;
};

}  // namespace platform::win32
