// A windowless label: its window paints it, transparent, sized to its text.
#pragma once

#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/ui/density.h"
#include "platform/win32/ui/label_list.h"

namespace platform::win32 {

class Win32Label final : public Label {
public:
    // `window` paints `labels`; the label only asks it to paint again.
    Win32Label(HWND window, PixelScale scale, LabelList& labels, const FontSpec& font,
               Colour colour);
    ~Win32Label() override;
    Win32Label(const Win32Label&) = delete;
    Win32Label& operator=(const Win32Label&) = delete;

    void setFontName(const std::string& face) override;
    std::string fontName() const override;
    void setFontSize(float points) override;
    float fontSize() const override;
    void setPosition(Position position) override;
    void setText(const std::string& text) override;
    std::string text() const override;
    void setVisible(bool visible) override;

    HFONT font() const { return drawing_.font.font.get(); }
    RECT bounds() const { return drawing_.bounds; }

private:
    // After any change: a new font where needed, a new size, and the area it
    // covered `before` the change painted again along with the new one.
    void update(const RECT& before, bool newFont);
    void invalidate(const RECT& area) const;

    HWND window_;
    PixelScale scale_;
    LabelDrawing drawing_;
    FontSpec spec_;
    int dpi_;
    std::string text_;
};

}  // namespace platform::win32
