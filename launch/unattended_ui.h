// The windows of an unattended or logged run: the same windows, made by the
// platform underneath, with each message box written to the log. Silent, no
// window is ever shown: the title window stays hidden, a modal showing (the
// progress window's eleven seconds) returns at once, and a box is not shown
// but answered OK, so the confirmation counts as given.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "launch/log.h"

namespace platform::unattended {

class UnattendedUi final : public Ui {
public:
    UnattendedUi(Ui& inner, bool silent, Log& log) : inner_(inner), silent_(silent), log_(log) {}

    Result<std::unique_ptr<Window>> createTitleWindow(Colour back, Handler onActivate) override;
    Result<std::unique_ptr<Window>> createProgressWindow(Window& owner) override;
    std::unique_ptr<Label> createLabel(Window& window, const FontSpec& font, Colour text) override;
    Result<std::unique_ptr<DrawingBox>> createDrawingBox(Window& window) override;
    std::unique_ptr<Timer> createTimer(Window& window, int intervalMs, Handler onTick) override;
    MessageResult messageBox(const std::string& text, const std::string& title,
                             MessageStyle style) override;
    void note(const std::string& text) override { log_.line(text); }

private:
    Ui& inner_;
    const bool silent_;
    Log& log_;
};

// The elevated run of this program in an unattended or logged run: the log
// says what was asked and how it ended. Silent, no one is there to answer the
// system's prompt, so none is shown: the run is told kElevationNotAsked, and
// the log what to do instead.
class UnattendedElevation final : public Elevation {
public:
    UnattendedElevation(Elevation& inner, bool silent, Log& log)
        : inner_(inner), silent_(silent), log_(log) {}

    Result<int> runElevated(const std::string& arguments) override;
    std::uint32_t processId() override { return inner_.processId(); }

private:
    Elevation& inner_;
    const bool silent_;
    Log& log_;
};

}  // namespace platform::unattended
