// The setup's windows on a real Wine desktop. Run at 1024x768 and 800x600 at
// 96 DPI, and at 1024x768 at 120, 144 and 192 DPI (JIMORU_WINE_SIZE, JIMORU_WINE_DPI).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/system/startup.h"
#include "platform/win32/system/text.h"
#include "platform/win32/ui/label.h"
#include "platform/win32/ui/window.h"
#include "platform/win32/win32_platform.h"
#include "progress/form2.h"
#include "support.h"

namespace {

using namespace std::chrono_literals;
using platform::MousePointer;
using platform::win32::toWide;

constexpr platform::Colour kDarkBlue = 0x00C00000;

// A length of the progress window, designed at 96 DPI, on the sandbox's screen.
int scaled(int pixels) { return MulDiv(pixels, g6test::sandboxDpi(), 96); }

// static_cast: the platform is built without RTTI, so dynamic_cast would crash.
HWND hwndOf(platform::Window& window) {
    return static_cast<platform::win32::Win32Window&>(window).hwnd();
}

class WindowsTest : public testing::Test {
protected:
    // The title window shown, as the setup shows it before anything else.
    void showTitle() {
        title->showModeless();
        ASSERT_TRUE(g6test::pumpUntil([&] { return activations > 0; })) << "never activated";
    }

    // A shown label of one square on the title window, at (left, 100).
    std::unique_ptr<platform::Label> square(platform::Colour colour, int left = 200) {
        auto label = ui.createLabel(*title, {"IPAGothic", 48, false, false, 128}, colour);
        label->setText("■");
        label->setPosition({.left = left, .top = 100});
        label->setVisible(true);
        return label;
    }

    platform::win32::Win32Platform system{GetModuleHandleW(nullptr), "G6SETUP", "~g6copy~"};
    platform::Ui& ui = system.platform().ui;
    int activations = 0;
    std::unique_ptr<platform::Window> title =
        ui.createTitleWindow(kDarkBlue, [this] { ++activations; }).value();
};

TEST_F(WindowsTest, TitleWindowCoversTheScreenBeforeItIsShownAndStaysOffTheTaskBar) {
    const HWND hwnd = hwndOf(*title);
    const SIZE screen = g6test::sandboxScreen();
    ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), screen.cx) << "the sandbox did not set the size";
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_EQ(title->clientWidth(), screen.cx);
    EXPECT_EQ(g6test::className(hwnd), "G6SETUP_Form1");

    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU));
    EXPECT_FALSE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    const HWND owner = GetWindow(hwnd, GW_OWNER);
    ASSERT_NE(owner, nullptr);
    EXPECT_FALSE(IsWindowVisible(owner));

    showTitle();
    EXPECT_TRUE(IsZoomed(hwnd));
    RECT outer;
    GetWindowRect(hwnd, &outer);
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
    EXPECT_EQ(outer.right, screen.cx);
    EXPECT_EQ(outer.bottom, screen.cy);
    EXPECT_TRUE(g6test::pumpUntil(
        [&] { return g6test::pixelAt(hwnd, screen.cx / 2, screen.cy / 2) == kDarkBlue; }, 10s));
}

TEST_F(WindowsTest, LabelsAreTransparentAndLaterOnesPaintAbove) {
    showTitle();
    const HWND hwnd = hwndOf(*title);
    auto red = square(0x000000FF);
    auto green = square(0x0000FF00);
    const RECT box = static_cast<platform::win32::Win32Label&>(*red).bounds();
    ASSERT_GT(box.right - box.left, 20);
    const int x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2;
    const auto shows = [&](COLORREF colour) {
        return g6test::pumpUntil([&] { return g6test::pixelAt(hwnd, x, y) == colour; }, 10s);
    };
    EXPECT_TRUE(shows(0x0000FF00)) << "the later label is not on top";
    EXPECT_EQ(g6test::pixelAt(hwnd, box.right + 30, y), kDarkBlue) << "not transparent";

    green->setVisible(false);
    EXPECT_TRUE(shows(0x000000FF));
    red->setPosition({.left = 200, .top = 300});
    EXPECT_TRUE(shows(kDarkBlue)) << "the old place was not repainted";
}

// The window keeps no label alive: one that went is no longer painted, and
// one left after its window is gone still takes changes.
TEST_F(WindowsTest, ALabelAndItsWindowMayGoEitherFirst) {
    showTitle();
    const HWND hwnd = hwndOf(*title);
    auto gone = square(0x000000FF);
    auto kept = square(0x0000FF00, 400);
    const RECT box = static_cast<platform::win32::Win32Label&>(*gone).bounds();
    const RECT other = static_cast<platform::win32::Win32Label&>(*kept).bounds();
    const int x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2;
    ASSERT_TRUE(g6test::pumpUntil([&] { return g6test::pixelAt(hwnd, x, y) == 0x000000FF; }, 10s));

    gone.reset();
    title->repaint();
    EXPECT_TRUE(g6test::pumpUntil([&] { return g6test::pixelAt(hwnd, x, y) == kDarkBlue; }, 10s));
    EXPECT_EQ(g6test::pixelAt(hwnd, (other.left + other.right) / 2, y), 0x0000FF00);

    title.reset();
    kept->setText("■■");
    kept->setVisible(false);
    kept.reset();
}

// Form2 itself, as the setup runs it: the sequence's geometry arithmetic, the
// modal loop, and a tick handler that unloads its own window.
TEST_F(WindowsTest, ProgressRunsModallyAtItsPlaceAndHandsActivationBack) {
    showTitle();
    const HWND titleHwnd = hwndOf(*title);

    struct Seen {
        RECT outer{};
        RECT client{};
        RECT picture{};       // in the progress window's client pixels
        RECT pictureClient{};
        bool titleEnabled = true;
        HWND owner = nullptr;
        LONG style = 0, exStyle = 0;
        std::wstring caption;
    };
    std::optional<Seen> seen;
    // The title window's timers keep ticking while the progress window is up.
    auto watcher = ui.createTimer(*title, 50, [&] {
        const HWND progress = FindWindowW(L"G6SETUP_Form2", nullptr);
        if (seen || !progress || !IsWindowVisible(progress)) return;
        Seen now;
        GetWindowRect(progress, &now.outer);
        GetClientRect(progress, &now.client);
        const HWND picture = FindWindowExW(progress, nullptr, L"G6SETUP_Picture", nullptr);
        GetWindowRect(picture, &now.picture);
        MapWindowPoints(nullptr, progress, reinterpret_cast<POINT*>(&now.picture), 2);
        GetClientRect(picture, &now.pictureClient);
        now.titleEnabled = IsWindowEnabled(titleHwnd);
        now.owner = GetWindow(progress, GW_OWNER);
        now.style = GetWindowLongW(progress, GWL_STYLE);
        now.exStyle = GetWindowLongW(progress, GWL_EXSTYLE);
        wchar_t caption[100] = {};
        GetWindowTextW(progress, caption, 100);
        now.caption = caption;
        seen = now;
    });
    activations = 0;
    progress::Form2 form2(system.platform(), *title, "小六用");
    ASSERT_TRUE(form2.showModal());

    ASSERT_TRUE(seen) << "the progress window was never seen";
    // As a program made for 96 DPI is shown at each density: 200 x 100 pixels
    // of a 96-DPI screen, 20 of them below the centre.
    const struct {
        SIZE screen;
        int dpi;
        RECT outer;
    } placements[] = {
        {{1024, 768}, 96, {412, 354, 612, 454}},  {{800, 600}, 96, {300, 270, 500, 370}},
        {{1024, 768}, 120, {388, 346, 638, 471}}, {{1024, 768}, 144, {363, 339, 663, 489}},
        {{1024, 768}, 192, {312, 324, 712, 524}},
    };
    const SIZE screen = g6test::sandboxScreen();
    const auto placement = std::find_if(std::begin(placements), std::end(placements), [&](auto& p) {
        return p.screen.cx == screen.cx && p.screen.cy == screen.cy && p.dpi == g6test::sandboxDpi();
    });
    ASSERT_NE(placement, std::end(placements)) << "no expected place for this sandbox";
    EXPECT_EQ(seen->outer.left, placement->outer.left);
    EXPECT_EQ(seen->outer.top, placement->outer.top);
    EXPECT_EQ(seen->outer.right, placement->outer.right);
    EXPECT_EQ(seen->outer.bottom, placement->outer.bottom);
    // Picture1 lies whole in the client area, and holds ten whole boxes.
    EXPECT_EQ(seen->picture.left, scaled(20));
    EXPECT_EQ(seen->picture.top, scaled(30));
    EXPECT_EQ(seen->picture.right - seen->picture.left, scaled(150));
    EXPECT_EQ(seen->picture.bottom - seen->picture.top, scaled(20));
    EXPECT_LE(seen->picture.right, seen->client.right);
    EXPECT_LE(seen->picture.bottom, seen->client.bottom);
    EXPECT_GE(seen->pictureClient.right, scaled(15 * 9 + 10));
    EXPECT_FALSE(seen->titleEnabled);
    EXPECT_EQ(seen->owner, titleHwnd);
    EXPECT_TRUE(seen->style & WS_CAPTION);
    EXPECT_FALSE(seen->style & WS_SYSMENU);
    EXPECT_TRUE(seen->exStyle & WS_EX_DLGMODALFRAME);
    EXPECT_EQ(seen->caption, L"小六用問題をインストール中．．．");

    EXPECT_EQ(FindWindowW(L"G6SETUP_Form2", nullptr), nullptr);
    EXPECT_TRUE(IsWindowEnabled(titleHwnd));
    EXPECT_TRUE(g6test::pumpUntil([&] { return activations > 0; }, 10s));
    EXPECT_EQ(GetActiveWindow(), titleHwnd);
}

// taskkill without /F sends WM_CLOSE to every top-level window of the
// process: the hidden owner's going would take the title and the progress
// window with it.
TEST_F(WindowsTest, NoWindowOfTheSetupGoesAtAClose) {
    showTitle();
    auto progress = ui.createProgressWindow(*title).value();
    progress->showModeless();
    const HWND windows[] = {GetWindow(hwndOf(*title), GW_OWNER), hwndOf(*title),
                            hwndOf(*progress)};
    for (const HWND hwnd : windows) {
        SCOPED_TRACE(g6test::className(hwnd));
        SendMessageW(hwnd, WM_CLOSE, 0, 0);
        for (const HWND each : windows) EXPECT_TRUE(IsWindow(each)) << g6test::className(each);
    }
}

// A logoff is refused while a hold lasts and allowed otherwise. A session
// that does not end, or that ends once the file work has begun, does not end
// the process here: this test would not finish.
TEST_F(WindowsTest, TheSessionMayEndButWhileAHoldLasts) {
    const HWND hwnd = hwndOf(*title);
    const auto mayEnd = [&] {
        return SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    };
    title->exitOnSessionEnd(1, {});
    EXPECT_EQ(mayEnd(), TRUE);
    SendMessageW(hwnd, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);  // another program refused

    auto hold = title->holdShutdown("ジモルガの出題ファイルをインストールしています");
    EXPECT_EQ(mayEnd(), FALSE);
    hold.reset();
    EXPECT_EQ(mayEnd(), TRUE);
    SendMessageW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_TRUE(IsWindow(hwnd));

    // A block may outlive its window.
    hold = title->holdShutdown("ジモルガの出題ファイルをインストールしています");
    title.reset();
    hold.reset();
}

// A service's window station, or a deployment engine's, is not the one the
// person sees.
TEST(ScreenTest, AWindowStationNoOneSeesIsNotVisible) {
    EXPECT_TRUE(platform::win32::screenVisible());
    const HWINSTA own = GetProcessWindowStation();
    const HWINSTA unseen = CreateWindowStationW(L"jimoru-unseen", 0, WINSTA_ALL_ACCESS, nullptr);
    ASSERT_TRUE(unseen) << GetLastError();
    ASSERT_TRUE(SetProcessWindowStation(unseen));
    EXPECT_FALSE(platform::win32::screenVisible());
    ASSERT_TRUE(SetProcessWindowStation(own));
    CloseWindowStation(unseen);
    EXPECT_TRUE(platform::win32::screenVisible());
}

// A WM_QUIT posted from outside ends a box's own loop; the box then counts as
// unanswered, not as its default button pressed, and the quit stays posted.
TEST_F(WindowsTest, AQuitPostedFromOutsideClosesABoxUnanswered) {
    EXPECT_FALSE(title->quitRequested());
    PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 0, 0);
    EXPECT_TRUE(title->quitRequested());
    EXPECT_EQ(title->messageBox("確認", "出題セットアップ", platform::MessageStyle::OkCancel),
              platform::MessageResult::Other);
    EXPECT_TRUE(title->quitRequested());
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    EXPECT_FALSE(title->quitRequested());
}

TEST_F(WindowsTest, MousePointerIsSetOverTheClientAreaEvenWhenDisabled) {
    showTitle();
    const HWND hwnd = hwndOf(*title);
    struct Case {
        MousePointer pointer;
        bool enabled;
        WORD hit;
        const wchar_t* cursor;
    };
    const Case cases[] = {
        {MousePointer::Hourglass, true, HTCLIENT, IDC_WAIT},
        {MousePointer::Hourglass, false, static_cast<WORD>(HTERROR), IDC_WAIT},
        {MousePointer::Default, true, HTCLIENT, IDC_ARROW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hit);
        EnableWindow(hwnd, c.enabled);
        title->setMousePointer(c.pointer);
        SetCursor(LoadCursorW(nullptr, IDC_CROSS));
        SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                     MAKELPARAM(c.hit, WM_MOUSEMOVE));
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, c.cursor));
    }
    EnableWindow(hwnd, TRUE);
}

TEST_F(WindowsTest, MousePointerChangesAtOnceUnderTheMouse) {
    showTitle();
    const SIZE screen = g6test::sandboxScreen();
    SetCursorPos(screen.cx / 2, screen.cy / 2);
    POINT at{};
    GetCursorPos(&at);
    if (at.x != screen.cx / 2 || at.y != screen.cy / 2)
        GTEST_SKIP() << "cannot move the mouse here";
    SetCursor(LoadCursorW(nullptr, IDC_CROSS));
    title->setMousePointer(MousePointer::Hourglass);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
}

TEST_F(WindowsTest, DrawingBoxKeepsItsBoxesWhenCoveredAndRepainted) {
    auto progress = ui.createProgressWindow(*title).value();
    const float twips = system.platform().screenAt96Dpi.twipsPerPixelX();
    progress->setOuterSize({.width = 200 * twips, .height = 100 * twips});
    progress->setOuterPosition({.left = 100 * twips, .top = 100 * twips});
    auto box = ui.createDrawingBox(*progress).value();
    box->setBounds({.left = 20, .top = 30}, {.width = 150, .height = 20});
    progress->showModeless();

    const HWND picture = FindWindowExW(hwndOf(*progress), nullptr, L"G6SETUP_Picture", nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(GetWindowLongW(picture, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    RECT outer;
    GetWindowRect(picture, &outer);
    MapWindowPoints(nullptr, hwndOf(*progress), reinterpret_cast<POINT*>(&outer), 2);
    EXPECT_EQ(outer.left, scaled(20));
    EXPECT_EQ(outer.top, scaled(30));
    EXPECT_EQ(outer.right - outer.left, scaled(150));
    EXPECT_EQ(outer.bottom - outer.top, scaled(20));

    constexpr COLORREF kBlue = 0x00FF0000;
    box->fillBox({0, 0}, {10, 20}, kBlue);
    box->fillBox({15, 0}, {25, 20}, kBlue);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const std::vector<std::pair<POINT, COLORREF>> expected = {
        {{0, 0}, kBlue},  {{9, 12}, kBlue}, {{10, 5}, face}, {{14, 5}, face},
        {{15, 5}, kBlue}, {{24, 5}, kBlue}, {{25, 5}, face}, {{100, 5}, face},
    };
    const auto allAsExpected = [&] {
        for (const auto& [at, colour] : expected)
            if (g6test::pixelAt(picture, scaled(at.x), scaled(at.y)) != colour) return false;
        return true;
    };
    EXPECT_TRUE(allAsExpected()) << "not shown at once";

    const HWND cover = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0,
                                       400, 300, nullptr, nullptr, nullptr, nullptr);
    UpdateWindow(cover);
    g6test::pumpFor(100ms);
    DestroyWindow(cover);
    // What being covered means on Windows: the box loses its pixels and must
    // paint itself again from scratch.
    RedrawWindow(picture, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_TRUE(g6test::pumpUntil(allAsExpected, 10s));
}

TEST_F(WindowsTest, TimerStopsWithItsObjectAndWithItsWindow) {
    auto progress = ui.createProgressWindow(*title).value();
    int ticks = 0;
    auto timer = ui.createTimer(*progress, 20, [&] { ++ticks; });
    ASSERT_TRUE(g6test::pumpUntil([&] { return ticks >= 2; }));
    timer.reset();
    int now = ticks;
    g6test::pumpFor(200ms);
    EXPECT_EQ(ticks, now);

    // A tick handler that unloads its own window, as the progress window's does.
    timer = ui.createTimer(*progress, 20, [&] {
        ++ticks;
        progress->unload();
    });
    now = ticks;
    ASSERT_TRUE(g6test::pumpUntil([&] { return ticks > now; }));
    g6test::pumpFor(200ms);
    EXPECT_EQ(ticks, now + 1);
    EXPECT_EQ(hwndOf(*progress), nullptr);
    progress.reset();  // the timer outlives its window object
    timer.reset();
}

TEST_F(WindowsTest, MessageBoxIsOwnedByTheWindowAndReportsTheButton) {
    showTitle();
    const HWND hwnd = hwndOf(*title);
    struct Case {
        platform::MessageStyle style;
        int press;
        platform::MessageResult expected;
    };
    const Case cases[] = {
        {platform::MessageStyle::OkCancel, IDOK, platform::MessageResult::Ok},
        {platform::MessageStyle::OkCancel, IDCANCEL, platform::MessageResult::Cancel},
        {platform::MessageStyle::CriticalOk, IDOK, platform::MessageResult::Ok},
    };
    for (const Case& c : cases) {
        HWND owner = nullptr;
        // Pressed from a timer, which ticks inside the message box's own loop.
        auto presser = ui.createTimer(*title, 50, [&] {
            const HWND box = FindWindowW(L"#32770", L"出題セットアップ");
            if (!box || owner) return;
            owner = GetWindow(box, GW_OWNER);
            PostMessageW(box, WM_COMMAND, c.press, 0);
        });
        EXPECT_EQ(title->messageBox("ジモルガ：\n\n開始します。", "出題セットアップ", c.style),
                  c.expected);
        EXPECT_EQ(owner, hwnd);
    }
}

}  // namespace
