// The windows of an unattended or logged run: the same windows, made by the
// platform underneath, with each message box written to the log. Silent, no
// window is ever shown: the title window stays hidden, a modal showing (the
// progress window's eleven seconds) returns at once, and a box is not shown
// but answered OK, so the confirmation counts as given.
#pragma once

#include <memory>
#include <string>

#include "launch/forwarding.h"
#include "launch/log.h"

namespace launch::decorated {

class UnattendedUi final : public ForwardingUi {
public:
    UnattendedUi(platform::Ui& inner, bool silent, Log& log)
        : ForwardingUi(inner), silent_(silent), log_(log) {}

    Result<std::unique_ptr<Window>> createTitleWindow(Colour back, Handler onActivate) override;
    Result<std::unique_ptr<Window>> createProgressWindow(Window& owner) override;
    Result<std::unique_ptr<platform::DrawingBox>> createDrawingBox(Window& window) override;
    MessageResult messageBox(const std::string& text, const std::string& title,
                             MessageStyle style) override;

private:
    const bool silent_;
    Log& log_;
};

// The elevated run of this program in an unattended or logged run: the log
// says what was asked and how it ended. Silent, no one is there to answer the
// system's prompt, so none is shown: the run is told kElevationNotAsked, and
// the log what to do instead.
class UnattendedElevation final : public ForwardingElevation {
public:
    UnattendedElevation(platform::Elevation& inner, bool silent, Log& log)
        : ForwardingElevation(inner), silent_(silent), log_(log) {}

    Result<int> runElevated(const std::string& arguments, Window& owner) override;

private:
    const bool silent_;
    Log& log_;
};

}  // namespace launch::decorated
