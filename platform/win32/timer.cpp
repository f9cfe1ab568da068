// SetTimer on the window; WM_TIMER reaches the handler through the window.
#include "platform/win32/timer.h"

#include "platform/win32/form_window.h"

namespace platform::win32 {

WindowTimer::WindowTimer(FormWindow& window, int intervalMs, Handler onTick)
    : window_(&window), onTick_(std::move(onTick)), id_(window.startTimer(this, intervalMs)) {}

WindowTimer::~WindowTimer() {
    if (window_) window_->stopTimer(id_);
}

}  // namespace platform::win32
