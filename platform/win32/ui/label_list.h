// The labels a window paints: each label keeps what is drawn of it, and its
// window only looks at it, so either may go first.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/ui/font.h"

namespace platform::win32 {

inline constexpr UINT kLabelTextFormat = DT_LEFT | DT_TOP | DT_NOPREFIX | DT_EXPANDTABS;

// One label as it is painted, in the screen's pixels of its window's client area.
struct LabelDrawing {
    MadeFont font;
    Colour colour = 0;
    std::wstring text;
    RECT bounds{};
    bool visible = false;

    // Italic strokes lean out past the measured box, and painting lets them.
    RECT paintedArea() const;
    void paint(HDC dc) const;
};

class LabelList {
public:
    // Later labels paint above earlier ones.
    void add(std::weak_ptr<const LabelDrawing> label) { labels_.push_back(std::move(label)); }
    // Forgets the labels that are gone.
    void paint(HDC dc);

private:
    std::vector<std::weak_ptr<const LabelDrawing>> labels_;
};

}  // namespace platform::win32
