// The full-screen, borderless title window (class <exe>_Form1).
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/win32/handles.h"
#include "platform/win32/ui/window.h"

namespace platform::win32 {

class TitleWindow final : public Win32Window {
public:
    // `ownerClass`: the hidden owner's (see owner_), of ownerProcedure.
    static Result<std::unique_ptr<TitleWindow>> create(HINSTANCE instance,
                                                       const wchar_t* ownerClass,
                                                       const wchar_t* titleClass, Colour back,
                                                       Handler onActivate);
    ~TitleWindow() override;

    TitleWindow(UniqueBrush back, Handler onActivate);  // use create()

    // The hidden owner's: the default one, but that a WM_CLOSE (taskkill
    // without /F posts one to every top-level window) would destroy the owner
    // and with it every window it owns.
    static LRESULT CALLBACK ownerProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    UniqueBrush back_;
    Handler onActivate_;
    // A window with an owner gets no task bar button; a hidden one owns it.
    // Its class is our own: a system one such as STATIC would make the system
    // load the common controls (version 6, as the manifest asks) before the
    // title shows.
    UniqueWindow owner_;
};

}  // namespace platform::win32
