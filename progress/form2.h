// The small progress window: one more blue box every second, and after the
// eleventh tick it closes itself, which ends the caller's modal wait.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace progress {

class Form2 {
public:
    Form2(platform::Platform& platform, platform::Window& form1, std::string gradeLabel);

    // Loads the window and returns once it has unloaded itself, or at once
    // where the system cannot make it.
    platform::Status showModal();

private:
    void onLoad();
    void onTick();

    platform::Platform& platform_;
    platform::Window& form1_;
    const std::string gradeLabel_;
    std::unique_ptr<platform::Window> window_;
    std::unique_ptr<platform::DrawingBox> picture1_;
    std::unique_ptr<platform::Timer> timer1_;
    std::int16_t progressCount_ = 0;
};

}  // namespace progress
