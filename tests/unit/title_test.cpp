#include <gtest/gtest.h>

#include "setup_fixture.h"

namespace {

using testing_setup::runSetup;

TEST(Title, IsLaidOutAndShownBeforeTheConfirmation) {
    fake::FakePlatform fake;
    fake.answers = {platform::MessageResult::Cancel};
    runSetup(fake);

    const std::vector<std::string> expected = {
        "create Form1 &HC00000&",
        "create Label1 ＭＳ Ｐゴシック 21.75pt bold italic charset 128 &H808080&",
        "create Label2 ＭＳ Ｐゴシック 21.75pt bold italic charset 128 &HFFFFFF&",
        "Label1 face IPA明朝",
        "Label2 face IPA明朝",
        "Label1 size 24 -> 24",
        "Label2 size 24 -> 24",
        "Label1 at 13,18",
        "Label2 at 10,15",
        "Label1 text ジモルガ：小六用出題データセットアップ",
        "Label2 text ジモルガ：小六用出題データセットアップ",
        "Label1 visible",
        "Label2 visible",
        "show Form1",
        "activate Form1",
        "pointer Form1 default",
        "box 出題セットアップ",
        "unload Form1",
        "end 1",
    };
    EXPECT_EQ(fake.log, expected);
}

struct SizeCase {
    int clientWidth;
    float twipsPerPixel;
    const char* label1;  // requested -> used
    const char* label2;
};

TEST(Title, FollowsTheWindowWidthAndThePixelDensity) {
    const SizeCase cases[] = {
        {1024, 15, "Label1 size 24 -> 24", "Label2 size 24 -> 24"},
        {800, 15, "Label1 size 18.75 -> 18.75", "Label2 size 18.75 -> 18.75"},
        {1280, 15, "Label1 size 30 -> 30", "Label2 size 30 -> 30"},
        {1024, 12, "Label1 size 19.2 -> 19.2", "Label2 size 19.2 -> 19.2"},
        // 31.25 pixels: the font system's whole pixel size is what both labels get.
        {1000, 15, "Label1 size 23.4375 -> 23.25", "Label2 size 23.25 -> 23.25"},
    };
    for (const SizeCase& c : cases) {
        fake::FakePlatform fake;
        fake.titleClientWidth = c.clientWidth;
        fake.twipsY = c.twipsPerPixel;
        fake.answers = {platform::MessageResult::Cancel};
        runSetup(fake);
        EXPECT_TRUE(testing_setup::logged(fake, c.label1)) << c.clientWidth;
        EXPECT_TRUE(testing_setup::logged(fake, c.label2)) << c.clientWidth;
    }
}

TEST(Title, UsesTheMinchoFaceWhereItIsInstalled) {
    fake::FakePlatform fake;
    fake.installedFaces = {"IPA明朝", "ＭＳ 明朝"};
    fake.answers = {platform::MessageResult::Cancel};
    runSetup(fake);
    EXPECT_TRUE(testing_setup::logged(fake, "Label1 face ＭＳ 明朝"));
    EXPECT_TRUE(testing_setup::logged(fake, "Label2 face ＭＳ 明朝"));
}

}  // namespace
