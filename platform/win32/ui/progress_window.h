// The small progress window (class <exe>_Form2): a fixed dialog frame with a
// caption but no control box, owned by the title window. It is designed at
// 96 DPI and scaled to the screen's density.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/win32/ui/window.h"

namespace platform::win32 {

class ProgressWindow final : public Win32Window {
public:
    static Result<std::unique_ptr<ProgressWindow>> create(HINSTANCE instance,
                                                          const wchar_t* windowClass, HWND owner);
    ProgressWindow();  // use create()
    ~ProgressWindow() override;
};

}  // namespace platform::win32
