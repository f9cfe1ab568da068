// A child window (class G6SETUP_Picture) with the usual sunken border and
// button-face background, which keeps the boxes drawn in it.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/message_window.h"

namespace platform::win32 {

inline constexpr wchar_t kPictureClass[] = L"G6SETUP_Picture";

class PictureBox final : public MessageWindow, public DrawingBox {
public:
    static Result<std::unique_ptr<PictureBox>> create(HINSTANCE instance, HWND parent);
    PictureBox() = default;  // use create()

    void setBounds(int left, int top, int width, int height) override;
    void fillBox(int x1, int y1, int x2, int y2, Colour colour) override;

protected:
    LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Box {
        RECT area;
        Colour colour;
    };
    void paint(HWND hwnd) const;

    std::vector<Box> boxes_;
};

}  // namespace platform::win32
