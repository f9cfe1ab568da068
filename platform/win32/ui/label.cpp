// Labels draw themselves into their window's WM_PAINT, in creation order.
#include "platform/win32/ui/label.h"

#include "platform/win32/handles.h"
#include "platform/win32/system/text.h"

namespace platform::win32 {

// The label starts hidden and without text, so this first update makes the font but invalidates
// nothing.
Win32Label::Win32Label(HWND window, PixelScale scale, LabelList& labels, const FontSpec& font,
                       Colour colour)
    : window_(window),
      scale_(scale),
      spec_(font),
      dpi_(screenDpiY()) {
    drawing_.colour = colour;
    labels.add(drawing_);
    update(drawing_.paintedArea(), true);
}

// A window already gone takes no notice.
Win32Label::~Win32Label() {
    // The list holds a bare pointer to the drawing, which must be out of it before the drawing
    // dies. The pointer is null if the list went first.
    if (drawing_.list) drawing_.list->remove(drawing_);
    invalidate(drawing_.paintedArea());
}

void Win32Label::setFontName(const std::string& face) {
    const RECT before = drawing_.paintedArea();
    spec_.face = face;
    update(before, true);
}

// The face in use, which can differ from the one last asked for.
std::string Win32Label::fontName() const { return toUtf8(drawing_.font.face); }

void Win32Label::setFontSize(float points) {
    const RECT before = drawing_.paintedArea();
    spec_.points = points;
    update(before, true);
}

// Worked back from whole pixels, so 10 points set at 96 DPI read as 9.75.
float Win32Label::fontSize() const { return pointsFor(drawing_.font.pixelHeight, dpi_); }

void Win32Label::setPosition(Position position) {
    const RECT before = drawing_.paintedArea();
    const LONG width = drawing_.bounds.right - drawing_.bounds.left;
    const LONG height = drawing_.bounds.bottom - drawing_.bounds.top;
    // On a scale designed at 96 DPI, 100 becomes 150 on a 144 DPI screen.
    drawing_.bounds.left = scale_.toScreenX(position.left);
    drawing_.bounds.top = scale_.toScreenY(position.top);
    drawing_.bounds.right = drawing_.bounds.left + width;
    drawing_.bounds.bottom = drawing_.bounds.top + height;
    update(before, false);
}

void Win32Label::setText(const std::string& text) {
    const RECT before = drawing_.paintedArea();
    text_ = text;
    drawing_.text = toWide(text);
    update(before, false);
}

std::string Win32Label::text() const { return text_; }

void Win32Label::setVisible(bool visible) {
    if (visible == drawing_.visible) return;
    invalidate(drawing_.paintedArea());
    drawing_.visible = visible;
    invalidate(drawing_.paintedArea());
}

// Callers take `before` ahead of their change, because the painted area depends on both the bounds
// and the font's height.
void Win32Label::update(const RECT& before, bool newFont) {
    if (newFont) {
        // Read together with the font, so that fontSize() converts its height with the density it
        // was made for.
        dpi_ = screenDpiY();
        drawing_.font = makeFont(spec_, dpi_);
    }
    // Stays zero for empty text, which collapses the bounds to their top left corner.
    SIZE extent{};
    const std::wstring& text = drawing_.text;
    const ScreenDc screen(GetDC(nullptr));
    if (screen && !text.empty()) {
        const SelectedObject selected(screen.get(), drawing_.font.font.get());
        RECT measured{0, 0, 0, 0};
        // DT_CALCRECT only measures; the other flags are those used in painting, so that the box
        // fits what is drawn.
        DrawTextW(screen.get(), text.c_str(), static_cast<int>(text.size()), &measured,
                  kLabelTextFormat | DT_CALCRECT);
        extent = SIZE{measured.right - measured.left, measured.bottom - measured.top};
    }
    drawing_.bounds.right = drawing_.bounds.left + extent.cx;
    drawing_.bounds.bottom = drawing_.bounds.top + extent.cy;
    if (drawing_.visible) {
        invalidate(before);
        invalidate(drawing_.paintedArea());
    }
}

void Win32Label::invalidate(const RECT& area) const {
    // The label may outlive its window. The check also stops a null handle, for which
    // InvalidateRect would repaint every window.
    if (IsWindow(window_)) InvalidateRect(window_, &area, FALSE);
}

}  // namespace platform::win32
