// Labels draw themselves into their window's WM_PAINT, in creation order.
#include "platform/win32/label.h"

#include "platform/win32/form_window.h"
#include "platform/win32/screen.h"
#include "platform/win32/text.h"

namespace platform::win32 {

namespace {
// Measuring in update() and drawing in paint() share these flags, so the measured box fits the
// drawn text. DT_NOPREFIX keeps an ampersand as a plain character.
constexpr UINT kTextFormat = DT_LEFT | DT_TOP | DT_NOPREFIX | DT_EXPANDTABS;
}  // namespace

// The host keeps this label's address until removeLabel(). Since visible_ starts false, the first
// update() makes the font but invalidates nothing.
WindowLabel::WindowLabel(FormWindow& host, const FontSpec& font, Colour colour)
    : host_(&host), spec_(font), colour_(colour), dpi_(screenDpiY()) {
    host.addLabel(this);
    update(paintedArea(), true);
}

WindowLabel::~WindowLabel() {
    // Null after detach(): the window went first, so there is nothing to repaint or leave.
    if (!host_) return;
    host_->invalidate(paintedArea());
    host_->removeLabel(this);
}

void WindowLabel::setFontName(const std::string& face) {
    // Taken before the change, because paintedArea() depends on the font, position and extent
    // about to be replaced.
    const RECT before = paintedArea();
    spec_.face = face;
    update(before, true);
}

std::string WindowLabel::fontName() const { return toUtf8(font_.face); }

void WindowLabel::setFontSize(float points) {
    const RECT before = paintedArea();
    spec_.points = points;
    update(before, true);
}

// Worked out from the font actually made, not from the points asked for.
float WindowLabel::fontSize() const { return pointsFor(font_.pixelHeight, dpi_); }

void WindowLabel::setPosition(int top, int left) {
    const RECT before = paintedArea();
    top_ = top;
    left_ = left;
    update(before, false);
}

void WindowLabel::setText(const std::string& text) {
    const RECT before = paintedArea();
    text_ = text;
    wideText_ = toWide(text);
    update(before, false);
}

std::string WindowLabel::text() const { return text_; }

void WindowLabel::setVisible(bool visible) {
    if (visible == visible_) return;
    if (host_) host_->invalidate(paintedArea());
    visible_ = visible;
    if (host_) host_->invalidate(paintedArea());
}

RECT WindowLabel::bounds() const {
    return RECT{left_, top_, left_ + extent_.cx, top_ + extent_.cy};
}

// Italic strokes lean out past the measured box, and DT_NOCLIP lets them.
RECT WindowLabel::paintedArea() const {
    RECT area = bounds();
    // A pixel height of 16 gives 16 / 2 + 1 = 9 extra pixels on the left and right.
    const int lean = font_.pixelHeight / 2 + 1;
    InflateRect(&area, lean, 1);
    return area;
}

void WindowLabel::update(const RECT& before, bool newFont) {
    if (newFont) {
        dpi_ = screenDpiY();
        font_ = makeFont(spec_, dpi_);
    }
    // Empty text, or no screen context, leaves a zero size, so old measurements never linger.
    extent_ = {};
    const ScreenDc screen(GetDC(nullptr));
    if (screen && !wideText_.empty()) {
        const HGDIOBJ previous = SelectObject(screen.get(), font_.font.get());
        RECT measured{0, 0, 0, 0};
        DrawTextW(screen.get(), wideText_.c_str(), static_cast<int>(wideText_.size()), &measured,
                  kTextFormat | DT_CALCRECT);
        // The font goes back out before `screen` releases the context at the end of the function.
        SelectObject(screen.get(), previous);
        extent_ = SIZE{measured.right - measured.left, measured.bottom - measured.top};
    }
    // A hidden label is still measured, so setVisible() can later invalidate the right area.
    if (visible_ && host_) {
        host_->invalidate(before);
        host_->invalidate(paintedArea());
    }
}

void WindowLabel::paint(HDC dc) const {
    if (!visible_ || wideText_.empty()) return;
    const HGDIOBJ previous = SelectObject(dc, font_.font.get());
    // Without this, the text would be drawn on filled boxes of the context's background colour.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour_);
    RECT area = bounds();
    DrawTextW(dc, wideText_.c_str(), static_cast<int>(wideText_.size()), &area,
              kTextFormat | DT_NOCLIP);
    // A font still selected in a context can't be deleted, and the next font change replaces this
    // one.
    SelectObject(dc, previous);
}

}  // namespace platform::win32
