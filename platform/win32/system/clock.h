// The steady clock that times the steps of a logged run.
#pragma once

#include <windows.h>

#include "platform/platform.h"

namespace platform::win32 {

// The tick count: its 10 to 16 ms steps are fine enough for a log.
class Win32Clock final : public Clock {
public:
    std::int64_t milliseconds() override { return static_cast<std::int64_t>(GetTickCount64()); }
};

}  // namespace platform::win32
