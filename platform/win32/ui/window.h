// What the title and the progress windows share: the interface's Window on a
// top-level window that paints its background and its labels. Each job has a
// part of its own; this class routes messages and calls to them.
#pragma once

#include <windows.h>

#include <memory>

#include "platform/platform.h"
#include "platform/win32/ui/density.h"
#include "platform/win32/ui/label_list.h"
#include "platform/win32/ui/message_window.h"
#include "platform/win32/ui/modal_loop.h"
#include "platform/win32/ui/mouse_pointer.h"
#include "platform/win32/ui/session_end.h"

namespace platform::win32 {

class Win32Window : public MessageWindow, public Window {
public:
    int clientWidth() const override;
    void setCaption(const std::string& caption) override;
    void setOuterSize(TwipsSize size) override;
    float outerWidth() const override;
    float outerHeight() const override;
    void setOuterPosition(TwipsPosition position) override;
    void setMousePointer(MousePointer pointer) override;
    void repaint() override;
    void showModeless() override;
    void showModal() override;
    void unload() override;
    MessageResult messageBox(const std::string& text, const std::string& title,
                             MessageStyle style) override;
    void exitOnSessionEnd(int exitCode, Handler lastWords) override;
    bool quitRequested() const override;
    std::unique_ptr<ShutdownBlock> holdShutdown(const std::string& reason) override;

    // The pixels the window and what is on it are written in.
    PixelScale scale() const { return scale_; }
    LabelList& labels() { return labels_; }

protected:
    // `background` stays the caller's; `showCommand` is how showModeless shows.
    Win32Window(HBRUSH background, int showCommand, PixelScale scale);
    ~Win32Window() override;

    LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    void onDestroyed() override;

private:
    void paint(HWND hwnd);
    void endModal();

    HBRUSH background_;
    int showCommand_;
    PixelScale scale_;
    WindowPointer pointer_;
    SessionEnd session_;
    LabelList labels_;
    ModalLoop* modal_ = nullptr;  // while shown modally
};

// Every Window the sequence is handed here is one of ours. A static cast: a
// failed dynamic one would bring the library's exception machinery into the exe.
inline Win32Window& win32Window(Window& window) { return static_cast<Win32Window&>(window); }

}  // namespace platform::win32
