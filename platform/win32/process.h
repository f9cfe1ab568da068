// Ending the process with the setup's exit code.
#pragma once

#include "platform/platform.h"

namespace platform::win32 {

class Win32Process final : public Process {
public:
    [[noreturn]] void end(int exitCode) override;
};

}  // namespace platform::win32
