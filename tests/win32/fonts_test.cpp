// Label fonts: the face really used and the size at the screen's density.
// Run once at 96 and once at 120 DPI (JIMORU_WINE_DPI).
#include <gtest/gtest.h>
#include <windows.h>

#include <set>

#include "platform/win32/system/text.h"
#include "platform/win32/ui/density.h"
#include "platform/win32/ui/label.h"
#include "platform/win32/win32_platform.h"
#include "support.h"

namespace {

using platform::win32::toWide;

// Being called at all is the answer: GDI calls this only for a font that matches, and `found`
// carries the address of the caller's bool.
int CALLBACK foundOne(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    // Zero ends the enumeration, as one match is enough.
    return 0;
}

bool installed(const std::string& face) {
    LOGFONTW wanted{};
    // With a face name set, this charset matches the face in whatever charsets it has, so a
    // Japanese font isn't missed.
    wanted.lfCharSet = DEFAULT_CHARSET;
    // copy() writes no terminator; the zeroed struct and the limit of LF_FACESIZE - 1 keep the
    // last character null, and a longer name is cut.
    toWide(face).copy(wanted.lfFaceName, LF_FACESIZE - 1);
    bool found = false;
    const HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, &foundOne, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

class FontsTest : public testing::Test {
protected:
    std::unique_ptr<platform::Label> label(const char* face = "ＭＳ Ｐゴシック") {
        return system.platform().ui.createLabel(*window, {face, 21.75f, true, true, 128}, 0xFFFFFF);
    }
    // The sign is kept: a negative lfHeight is the character height, a positive one the cell
    // height.
    static int pixelHeight(platform::Label& label) {
        LOGFONTW font{};
        // static_cast: the platform is built without RTTI, so dynamic_cast would crash.
        GetObjectW(static_cast<platform::win32::Win32Label&>(label).font(), sizeof font, &font);
        return font.lfHeight;
    }

    // Declared before the window, which is created through it and so is destroyed first.
    platform::win32::Win32Platform system{GetModuleHandleW(nullptr), "G6SETUP", "~g6copy~"};
    std::unique_ptr<platform::Window> window =
        system.platform().ui.createTitleWindow(0xC00000, [] {}).value();
};

TEST_F(FontsTest, MissingMsMinchoGivesAnInstalledMincho) {
    ASSERT_FALSE(installed("ＭＳ 明朝")) << "this test wants a system without it";
    const auto title = label();
    title->setFontName("ＭＳ 明朝");
    const std::set<std::string> minchos = {"MS Mincho", "Yu Mincho",         "游明朝",
                                           "IPAMincho", "IPA明朝",           "IPAexMincho",
                                           "IPAex明朝", "Noto Serif CJK JP", "Noto Serif JP"};
    EXPECT_TRUE(minchos.contains(title->fontName())) << title->fontName();
    // A name from the list isn't enough: GDI must also find it among the fonts present.
    EXPECT_TRUE(installed(title->fontName())) << title->fontName();
}

TEST_F(FontsTest, InstalledFaceIsKept) {
    const char* gothic = installed("IPAGothic") ? "IPAGothic" : nullptr;
    if (!gothic) GTEST_SKIP() << "IPAGothic is not installed";
    const auto title = label();
    title->setFontName(gothic);
    // The same face may report its Latin or its Japanese name.
    EXPECT_TRUE(title->fontName() == "IPAGothic" || title->fontName() == "IPAゴシック")
        << title->fontName();
}

TEST_F(FontsTest, SizeInPointsFollowsTheScreensRealDensity) {
    struct Case {
        int dpi;
        float twipsPerPixel;
        float points;
        int pixels;
    };
    // The title's own scaling: twipsPerPixelY / 15 of 24 points.
    const Case cases[] = {{96, 15.0f, 24.0f, 32}, {120, 12.0f, 19.2f, 32}};
    const int dpi = g6test::sandboxDpi();
    ASSERT_EQ(platform::win32::screenDpiY(), dpi) << "the sandbox did not set the density";
    for (const Case& c : cases) {
        // Only the row of the running density is checked; its return skips the FAIL that catches a
        // density without a row.
        if (c.dpi != dpi) continue;
        EXPECT_FLOAT_EQ(system.platform().screen.twipsPerPixelY(), c.twipsPerPixel);
        EXPECT_FLOAT_EQ(system.platform().screen.twipsPerPixelX(), c.twipsPerPixel);
        const auto title = label();
        title->setFontName("ＭＳ 明朝");
        // At 120 DPI a pixel is 1440 / 120 = 12 twips, so 24 * 12 / 15 = 19.2 points, and 19.2 *
        // 120 / 72 = 32 pixels, the same as 24 points at 96 DPI.
        title->setFontSize(24 * c.twipsPerPixel / 15);
        EXPECT_FLOAT_EQ(title->fontSize(), c.points);
        EXPECT_EQ(pixelHeight(*title), -c.pixels);
        return;
    }
    FAIL() << "no case for " << dpi << " DPI";
}

}  // namespace
