/*
 * Shows a window whose one-second timer draws the progress and finally unloads it. showModal
 * creates window, picture and timer, lays them out through onLoad and then blocks; onTick runs
 * during that wait and ends it. The boxes count ticks alone and measure no work.
 */
#include "progress/form2.h"

#include <utility>

namespace progress {

namespace {
constexpr platform::Colour kBlue = 0x00FF0000;
constexpr int kTicks = 11;
}  // namespace

Form2::Form2(platform::Platform& platform, platform::Window& form1, std::string gradeLabel)
    : platform_(platform),
      form1_(form1),
      gradeLabel_(std::move(gradeLabel)) {}

platform::Status Form2::showModal() {
    auto window = platform_.ui.createProgressWindow(form1_);
    if (!window) return std::unexpected(window.error());
    window_ = std::move(*window);
    auto picture = platform_.ui.createDrawingBox(*window_);
    if (!picture) return std::unexpected(picture.error());
    picture1_ = std::move(*picture);
    // The callback holds this object, so the timer must not outlive it; as a member it goes with
    // Form2.
    timer1_ = platform_.ui.createTimer(*window_, 1000, [this] { onTick(); });

    onLoad();
    window_->showModal();
    return {};
}

void Form2::onLoad() {
    form1_.setMousePointer(platform::MousePointer::Hourglass);
    form1_.repaint();
    window_->setMousePointer(platform::MousePointer::Hourglass);

    window_->setCaption(gradeLabel_ + "問題をインストール中．．．");

    // Written for a 96-DPI screen; the platform scales this window to the real one.
    const platform::Screen& screen = platform_.screenAt96Dpi;
    window_->setOuterSize(
        {.width = 200 * screen.twipsPerPixelX(), .height = 100 * screen.twipsPerPixelY()});
    // Outer sizes are read back here, so setOuterSize has to come first. The top lies 20 pixels
    // below centre: on a 768-pixel height, a 100-pixel window gets 384 - 50 + 20 = 354.
    const float top = static_cast<float>(screen.heightPixels()) * screen.twipsPerPixelY() / 2 -
                      window_->outerHeight() / 2 + 20 * screen.twipsPerPixelY();
    const float left = static_cast<float>(screen.widthPixels()) * screen.twipsPerPixelX() / 2 -
                       window_->outerWidth() / 2;
    window_->setOuterPosition({.left = left, .top = top});

    picture1_->setBounds({.left = 20, .top = 30}, {.width = 150, .height = 20});
}

void Form2::onTick() {
    const int n = progressCount_;
    // Box n covers 15n to 15n + 10: the tenth (n = 9) ends at 145 of the picture's 150, the
    // eleventh starts at 150, past its edge.
    picture1_->fillBox({15 * n, 0}, {15 * n + 10, 20}, kBlue);
    progressCount_ = static_cast<std::int16_t>(n + 1);
    if (progressCount_ == kTicks) {
        form1_.setMousePointer(platform::MousePointer::Default);
        window_->setMousePointer(platform::MousePointer::Default);
        window_->unload();
    }
}

}  // namespace progress
