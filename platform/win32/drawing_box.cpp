// Every box is kept and painted again on WM_PAINT, so it survives being
// covered by another window.
#include "platform/win32/drawing_box.h"

#include <algorithm>

#include "platform/win32/paint_scope.h"

namespace platform::win32 {

Result<std::unique_ptr<PictureBox>> PictureBox::create(HINSTANCE instance, HWND parent) {
    auto box = std::make_unique<PictureBox>();
    if (auto created = box->createWindow(WS_EX_CLIENTEDGE, kPictureClass, WS_CHILD | WS_VISIBLE,
                                         RECT{0, 0, 0, 0}, parent, instance);
        !created)
        return std::unexpected(created.error());
    return box;
}

void PictureBox::setBounds(int left, int top, int width, int height) {
    if (hwnd()) MoveWindow(hwnd(), left, top, width, height, TRUE);
}

void PictureBox::fillBox(int x1, int y1, int x2, int y2, Colour colour) {
    const RECT area{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    boxes_.push_back(Box{area, colour});
    if (!hwnd()) return;
    InvalidateRect(hwnd(), &area, FALSE);
    UpdateWindow(hwnd());  // seen now, not when the event loop gets to it
}

void PictureBox::paint(HWND hwnd) const {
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

LRESULT PictureBox::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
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
