


#include "platform/win32/handles.h"
#include "platform/win32/system/errors.h"
#include "platform/win32/system/worker.h"
#include "platform/win32/ui/message_wait.h"
#include <windows.h>

namespace platform::win32 {

namespace {

struct Job {
    void (*work)(void*);
    void* context;
};

DWORD WINAPI runJob(void* job) {
    const Job& run = *static_cast<const Job*>(job);
    run.work(run.context);
    return 0;
}

// This thread's shown windows without input for one scope, as a modal window
// leaves its owner. The setup shows one or two at a time; past kMost, the
// rest keep their input.
class InputHeldOff {
public:
    InputHeldOff() {
        EnumThreadWindows(GetCurrentThreadId(), &disable, reinterpret_cast<LPARAM>(this));
    }
    ~InputHeldOff() {
        while (count_ > 0) {
            const HWND window = disabled_[--count_];
            if (IsWindow(window)) EnableWindow(window, TRUE);
        }
    }
    InputHeldOff(const InputHeldOff&) = delete;
    InputHeldOff& operator=(const InputHeldOff&) = delete;

private:
    static constexpr int kMost = 16;
    static BOOL CALLBACK disable(HWND window, LPARAM self) {
        InputHeldOff& held = *reinterpret_cast<InputHeldOff*>(self);
        if (IsWindowVisible(window) && IsWindowEnabled(window)) {
            EnableWindow(window, FALSE);
            held.disabled_[held.count_++] = window;
        }
        return held.count_ < kMost;
    }

    HWND disabled_[kMost];
    int count_ = 0;
};

}  // namespace

Status runOnWorker(void (*work)(void* context), void* context) {
    Job job{work, context};
    const JoinedThread thread(&runJob, &job);
    if (!thread) return lastFailure();
    const InputHeldOff heldOff;
    (void)waitPumpingMessages(thread.get());
    return {};
}

}  // namespace platform::win32
