// The labels a window paints: each label keeps what is drawn of it, and its
// window only looks at it; either may go first, and tells the other.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/ui/font.h"

namespace platform::win32 {

inline constexpr UINT kLabelTextFormat = DT_LEFT | DT_TOP | DT_NOPREFIX | DT_EXPANDTABS;

class LabelList;

// One label as it is painted, in the screen's pixels of its window's client area.
struct LabelDrawing {
    MadeFont font;
    Colour colour = 0;
    std::wstring text;
    RECT bounds{};
    bool visible = false;
    LabelList* list = nullptr;  // while the window's list is there

    // Italic strokes lean out past the measured box, and painting lets them.
    RECT paintedArea() const;
    void paint(HDC dc) const;
};

class LabelList {
public:
    LabelList() = default;
    LabelList(const LabelList&) = delete;
    LabelList& operator=(const LabelList&) = delete;
    ~LabelList() {
        for (LabelDrawing* label : labels_) label->list = nullptr;
    }

    // Later labels paint above earlier ones.
    void add(LabelDrawing& label) {
        label.list = this;
        labels_.push_back(&label);
    }
    void remove(const LabelDrawing& label) { std::erase(labels_, &label); }
    void paint(HDC dc) const;

private:
    std::vector<LabelDrawing*> labels_;
};

}  // namespace platform::win32
