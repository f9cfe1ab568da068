// A windowless label: its window paints it, transparent, sized to its text.
#pragma once

#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/font.h"

namespace platform::win32 {

class FormWindow;

class WindowLabel final : public Label {
public:
    WindowLabel(FormWindow& host, const FontSpec& font, Colour colour);
    ~WindowLabel() override;
    WindowLabel(const WindowLabel&) = delete;
    WindowLabel& operator=(const WindowLabel&) = delete;

    void setFontName(const std::string& face) override;
    std::string fontName() const override;
    void setFontSize(float points) override;
    float fontSize() const override;
    void setPosition(int top, int left) override;
    void setText(const std::string& text) override;
    std::string text() const override;
    void setVisible(bool visible) override;

    void paint(HDC dc) const;
    void detach() { host_ = nullptr; }  // its window is gone
    HFONT font() const { return font_.font.get(); }
    RECT bounds() const;

private:
    // After any change: a new font where needed, a new size, and the area it
    // covered `before` the change painted again along with the new one.
    void update(const RECT& before, bool newFont);
    RECT paintedArea() const;

    FormWindow* host_;
    FontSpec spec_;
    Colour colour_;
    int dpi_;
    MadeFont font_;
    std::string text_;
    std::wstring wideText_;
    int top_ = 0;
    int left_ = 0;
    SIZE extent_{};
    bool visible_ = false;
};

}  // namespace platform::win32
