/*
 * Runs the progress window modally against the fake platform and checks the trace it leaves in the
 * fake's log. Each test makes the title window first, because the form is built on a reference to
 * it. By the time showModal returns, the window has closed itself and the log holds the whole run.
 * Times come from the fake's clock.
 */
#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "progress/form2.h"
#include "setup_fixture.h"

namespace {

struct GeometryCase {
    int width, height;
    float twipsPerPixel;
    const char* position;
};

TEST(Progress, SitsBelowTheCentreAtTwoHundredByOneHundredPixelsAtAnyDensity) {
    const GeometryCase cases[] = {
        {1024, 768, 15, "position Form2 412,354"},
        {1024, 768, 12, "position Form2 412,354"},
        {800, 600, 15, "position Form2 300,270"},
        {1280, 1024, 10, "position Form2 540,482"},
    };
    // Left is (width - 200) / 2 and top is height / 2 - 30: 1024 by 768 gives 412 and 384 - 30 =
    // 354, 20 pixels below a centred 334. The first two rows differ only in density and expect the
    // same place.
    for (const GeometryCase& c : cases) {
        fake::FakePlatform fake;
        fake.screenWidth = c.width;
        fake.screenHeight = c.height;
        fake.twipsX = fake.twipsY = c.twipsPerPixel;
        auto form1 = fake.createTitleWindow(0, nullptr).value();
        progress::Form2 form2(fake.platform(), *form1, "小六用");
        ASSERT_TRUE(form2.showModal());
        EXPECT_TRUE(testing_setup::logged(fake, "size Form2 200x100")) << c.position;
        EXPECT_TRUE(testing_setup::logged(fake, c.position)) << c.position;
    }
}

TEST(Progress, ShowsTheHourglassAndAddsABoxEverySecond) {
    fake::FakePlatform fake;
    auto form1 = fake.createTitleWindow(0, nullptr).value();
    progress::Form2 form2(fake.platform(), *form1, "小六用");
    ASSERT_TRUE(form2.showModal());

    // The title window is repainted once its hourglass is set, and the window
    // is laid out before it shows.
    std::vector<std::string> expected = {"pointer Form1 hourglass", "repaint Form1",
                                         "Picture1 bounds 20,30 150x20", "modal Form2"};
    // Box n spans 15n to 15n + 10 and is drawn at tick n + 1, so n = 2 gives 30 to 40 at 3000 ms.
    for (int n = 0; n <= 10; ++n)
        expected.push_back("Picture1 fill " + std::to_string(15 * n) + ",0-" +
                           std::to_string(15 * n + 10) + ",20 &HFF0000& t=" +
                           std::to_string(1000 * (n + 1)));
    EXPECT_TRUE(testing_setup::inOrder(fake.log, expected)) << testing::PrintToString(fake.log);
    EXPECT_TRUE(testing_setup::logged(fake, "pointer Form2 hourglass"));
    EXPECT_TRUE(testing_setup::logged(fake, "caption Form2 小六用問題をインストール中．．．"));
}

TEST(Progress, ClosesItselfOnTheEleventhTickWithTheArrowBack) {
    fake::FakePlatform fake;
    auto form1 = fake.createTitleWindow(0, nullptr).value();
    progress::Form2 form2(fake.platform(), *form1, "小六用");
    ASSERT_TRUE(form2.showModal());

    EXPECT_EQ(fake.nowMs, 11000);
    // Needs at least five entries in the log.
    const std::vector<std::string> tail(fake.log.end() - 5, fake.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "Picture1 fill 150,0-160,20 &HFF0000& t=11000", "pointer Form1 default",
                        "pointer Form2 default", "unload Form2", "activate Form1"}));
}

}  // namespace
