/*
 * Runs the whole setup against the fake and checks the title window by the log and the label
 * states left behind. Each test queues a Cancel, so the run ends at the confirmation, when the
 * title is already laid out and shown; that is why no registered game is arranged. Order is
 * checked by comparing positions in the log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "setup_fixture.h"

namespace {

using testing_setup::runSetup;

// A missing line fails the test but doesn't stop it: the result is then the log's size, a position
// after all entries.
std::ptrdiff_t at(const fake::FakePlatform& fake, const std::string& line) {
    const auto found = std::find(fake.log.begin(), fake.log.end(), line);
    EXPECT_NE(found, fake.log.end()) << line;
    return found - fake.log.begin();
}

TEST(Title, IsLaidOutAndShownBeforeTheConfirmation) {
    fake::FakePlatform fake;
    fake.answers = {platform::MessageResult::Cancel};
    runSetup(fake);

    // Label2 is created second, so that it is drawn above its shadow.
    EXPECT_EQ(fake.log[0], "create Form1 &HC00000&");
    EXPECT_EQ(fake.log[1], "create Label1 ＭＳ Ｐゴシック 21.75pt bold italic charset 128 &H808080&");
    EXPECT_EQ(fake.log[2], "create Label2 ＭＳ Ｐゴシック 21.75pt bold italic charset 128 &HFFFFFF&");

    const std::string title = "ジモルガ：小六用出題データセットアップ";
    const fake::LabelState& label1 = fake.labels["Label1"];
    const fake::LabelState& label2 = fake.labels["Label2"];
    EXPECT_EQ(label1.face, "IPA明朝");  // ＭＳ 明朝 is not installed here
    EXPECT_EQ(label2.face, "IPA明朝");
    EXPECT_EQ(label1.points, 24);
    EXPECT_EQ(label2.points, 24);
    // Label1 is the shadow, 3 pixels right of and below Label2.
    EXPECT_EQ((std::pair{label1.left, label1.top}), (std::pair{18, 13}));
    EXPECT_EQ((std::pair{label2.left, label2.top}), (std::pair{15, 10}));
    EXPECT_EQ(label1.text, title);
    EXPECT_EQ(label2.text, title);
    EXPECT_TRUE(label1.visible && label2.visible);

    // Nothing shows before it is laid out, and the title is up before the question.
    const auto shown = at(fake, "show Form1");
    EXPECT_LT(at(fake, "Label1 visible"), shown);
    EXPECT_LT(at(fake, "Label2 visible"), shown);
    EXPECT_LT(shown, at(fake, "box 出題セットアップ"));
}

struct SizeCase {
    int clientWidth;
    float twipsPerPixel;
    const char* label1;  // requested -> used
    const char* label2;
};

TEST(Title, FollowsTheWindowWidthAndThePixelDensity) {
    // The size in pixels is width / 32, and points are pixels * twips / 20: 1024 gives 32 pixels
    // and 24 points at 15 twips, 19.2 at 12. Label2 asks for the size Label1 got, so 1000 gives
    // 31.25 pixels, 23.4375 points asked, then 31 pixels and 23.25 for both.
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
    // Both faces are there, so this shows which one is preferred, not just which one is found.
    fake.installedFaces = {"IPA明朝", "ＭＳ 明朝"};
    fake.answers = {platform::MessageResult::Cancel};
    runSetup(fake);
    EXPECT_TRUE(testing_setup::logged(fake, "Label1 face ＭＳ 明朝"));
    EXPECT_TRUE(testing_setup::logged(fake, "Label2 face ＭＳ 明朝"));
}

}  // namespace
