// Every box is kept and painted again on WM_PAINT, so it survives being
// covered by another window.
#include "platform/win32/ui/drawing_box.h"

#include <algorithm>

#include "platform/win32/handles.h"

namespace platform::win32 {

Result<std::unique_ptr<Win32DrawingBox>> Win32DrawingBox::create(HINSTANCE instance,
                                                                 const wchar_t* windowClass,
                                                                 HWND parent, PixelScale scale) {
    auto box = std::make_unique<Win32DrawingBox>(scale);
    if (auto created = box->createWindow(WS_EX_CLIENTEDGE, windowClass, WS_CHILD | WS_VISIBLE,
                                         RECT{0, 0, 0, 0}, parent, instance);
        !created)
        return std::unexpected(created.error());
    return box;
}

void Win32DrawingBox::setBounds(Position position, Size size) {
    if (hwnd())
        MoveWindow(hwnd(), scale_.toScreenX(position.left), scale_.toScreenY(position.top),
                   scale_.toScreenX(size.width), scale_.toScreenY(size.height), TRUE);
}

void Win32DrawingBox::fillBox(Position from, Position to, Colour colour) {
    const int x1 = scale_.toScreenX(from.left), y1 = scale_.toScreenY(from.top);
    const int x2 = scale_.toScreenX(to.left), y2 = scale_.toScreenY(to.top);
    const RECT area{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    boxes_.push_back(Box{area, colour});
    if (!hwnd()) return;
    InvalidateRect(hwnd(), &area, FALSE);
    UpdateWindow(hwnd());  // seen now, not when the event loop gets to it
}

void Win32DrawingBox::paint(HWND hwnd) const {
    const PaintScope paint(hwnd);
    if (!paint.dc()) return;
    FillRect(paint.dc(), &paint.area(), GetSysColorBrush(COLOR_BTNFACE));
    // The DC brush: a colour per box without a brush handle per box.
    const HGDIOBJ brush = GetStockObject(DC_BRUSH);
    for (const Box& box : boxes_) {
        SetDCBrushColor(paint.dc(), box.colour);
        FillRect(paint.dc(), &box.area, static_cast<HBRUSH>(brush));
    }
}

LRESULT Win32DrawingBox::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT fills the background under the boxes
        case WM_PAINT:
            paint(hwnd);
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace platform::win32
