// A window timer; killed with its owner object, silent once its window is gone.
#pragma once

#include <windows.h>

#include "platform/platform.h"

namespace platform::win32 {

class FormWindow;

class WindowTimer final : public Timer {
public:
    WindowTimer(FormWindow& window, int intervalMs, Handler onTick);
    ~WindowTimer() override;
    WindowTimer(const WindowTimer&) = delete;
    WindowTimer& operator=(const WindowTimer&) = delete;

    const Handler& handler() const { return onTick_; }
    void detach() { window_ = nullptr; }  // its window object is gone

private:
    FormWindow* window_;
    Handler onTick_;
    UINT_PTR id_;
};

}  // namespace platform::win32
