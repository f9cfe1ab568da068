// This program run again with administrator rights: the system's elevation
// prompt and the wait for its end on a worker, so the windows stay responsive.
#pragma once

#include "platform/platform.h"

namespace platform::win32 {

class Win32Elevation final : public Elevation {
public:
    Result<int> runElevated(const std::string& arguments, Window& owner) override;
    std::uint32_t processId() override;
};

}  // namespace platform::win32
