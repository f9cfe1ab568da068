// What the title and the progress windows share: geometry in twips, the mouse
// pointer, modal showing, and the labels and timers that live on a window.
#pragma once

#include <windows.h>

#include <map>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/message_window.h"

namespace platform::win32 {

class WindowLabel;
class WindowTimer;

class FormWindow : public MessageWindow, public Window {
public:
    int clientWidth() const override;
    void setCaption(const std::string& caption) override;
    void setOuterSize(float widthTwips, float heightTwips) override;
    float outerWidth() const override;
    float outerHeight() const override;
    void setOuterPosition(float leftTwips, float topTwips) override;
    void setMousePointer(MousePointer pointer) override;
    void repaint() override;
    void showModeless() override;
    void showModal() override;
    void unload() override;
    MessageResult messageBox(const std::string& text, const std::string& title,
                             MessageStyle style) override;

    // Labels paint in the order they were added, later ones on top.
    void addLabel(WindowLabel* label);
    void removeLabel(WindowLabel* label);
    void invalidate(const RECT& area);

    UINT_PTR startTimer(WindowTimer* timer, int intervalMs);
    void stopTimer(UINT_PTR id);

protected:
    // `background` stays the caller's; `showCommand` is how showModeless shows.
    FormWindow(HBRUSH background, int showCommand);
    ~FormWindow() override;

    LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    void onDestroyed() override;

private:
    void paint(HWND hwnd);
    bool setCursorFor(HWND hwnd, WPARAM wParam, LPARAM lParam);
    bool cursorInClientArea() const;
    void enableOwner();

    HBRUSH background_;
    int showCommand_;
    MousePointer pointer_ = MousePointer::Default;
    std::vector<WindowLabel*> labels_;
    std::map<UINT_PTR, WindowTimer*> timers_;
    UINT_PTR lastTimerId_ = 0;
    HWND disabledOwner_ = nullptr;  // while shown modally
    bool* modalDone_ = nullptr;     // the running modal loop's flag
};

}  // namespace platform::win32
