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
      gradeLabel_(std::move(gradeLabel)),
      window_(platform.ui.createProgressWindow(form1)),
      picture1_(platform.ui.createDrawingBox(*window_)),
      timer1_(platform.ui.createTimer(*window_, 1000, [this] { onTick(); })) {}

void Form2::showModal() {
    onLoad();
    window_->showModal();
}

void Form2::onLoad() {
    form1_.setMousePointer(platform::MousePointer::Hourglass);
    form1_.repaint();
    window_->setMousePointer(platform::MousePointer::Hourglass);

    window_->setCaption(gradeLabel_ + "問題をインストール中．．．");

    const platform::Screen& screen = platform_.screen;
    window_->setOuterSize(200 * screen.twipsPerPixelX(), 100 * screen.twipsPerPixelY());
    const float top = screen.heightPixels() * screen.twipsPerPixelY() / 2 -
                      window_->outerHeight() / 2 + 20 * screen.twipsPerPixelY();
    const float left =
        screen.widthPixels() * screen.twipsPerPixelX() / 2 - window_->outerWidth() / 2;
    window_->setOuterPosition(left, top);

    picture1_->setBounds(20, 30, 150, 20);
}

void Form2::onTick() {
    const int n = progressCount_;
    picture1_->fillBox(15 * n, 0, 15 * n + 10, 20, kBlue);
    progressCount_ = static_cast<std::int16_t>(n + 1);
    if (progressCount_ == kTicks) {
        form1_.setMousePointer(platform::MousePointer::Default);
        window_->setMousePointer(platform::MousePointer::Default);
        window_->unload();
    }
}

}  // namespace progress
