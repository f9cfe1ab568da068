/*
 * Paints a window's visible labels in list order and works out how far each may reach beyond its
 * measured box.
 */
#include "platform/win32/ui/label_list.h"

#include "platform/win32/handles.h"

namespace platform::win32 {

RECT LabelDrawing::paintedArea() const {
    RECT area = bounds;
    // A 16 pixel font gets 9 extra pixels left and right, and 1 above and below.
    const int lean = font.pixelHeight / 2 + 1;
    InflateRect(&area, lean, 1);
    return area;
}

void LabelDrawing::paint(HDC dc) const {
    if (!visible || text.empty()) return;
    const SelectedObject selected(dc, font.font.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    RECT area = bounds;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
              kLabelTextFormat | DT_NOCLIP);
}

void LabelList::paint(HDC dc) const {
    for (const LabelDrawing* label : labels_) label->paint(dc);
}

}  // namespace platform::win32
