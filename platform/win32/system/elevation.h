// This program run again with administrator rights: the system's elevation
// prompt, then a wait that keeps the windows responsive.
#pragma once

#include "platform/platform.h"

namespace platform::win32 {

class Win32Elevation final : public Elevation {
public:
    Result<int> runElevated(Window& owner, const std::string& arguments) override;
};

}  // namespace platform::win32
