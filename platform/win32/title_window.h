// The full-screen, borderless title window (class G6SETUP_Form1).
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/win32/handles.h"
#include "platform/win32/window.h"

namespace platform::win32 {

inline constexpr wchar_t kTitleClass[] = L"G6SETUP_Form1";
// The title window's hidden owner, which keeps it out of the task bar. A class
// of our own: a system one such as STATIC would make the system load the
// common controls (version 6, as the manifest asks) before the title shows.
inline constexpr wchar_t kTitleOwnerClass[] = L"G6SETUP_Owner";

class TitleWindow final : public Win32Window {
public:
    static Result<std::unique_ptr<TitleWindow>> create(HINSTANCE instance, Colour back,
                                                       Handler onActivate);
    ~TitleWindow() override;

    TitleWindow(UniqueBrush back, Handler onActivate);  // use create()

protected:
    LRESULT handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    UniqueBrush back_;
    Handler onActivate_;
    // A window with an owner gets no task bar button; a hidden one owns it.
    UniqueWindow owner_;
};

}  // namespace platform::win32
