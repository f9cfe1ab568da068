// This program run again elevated, under Wine: the command line as the system
// splits it, the wait that keeps the windows handled, the exit code read back,
// and the folders the VirtualStore mirrors.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/system/text.h"
#include "platform/win32/ui/message_wait.h"
#include "platform/win32/win32_platform.h"
#include "setup/elevated_copy.h"

namespace {

using platform::win32::toUtf8;
using platform::win32::toWide;

// The system's own splitting, for comparison.
std::vector<std::string> systemArguments(const std::string& line) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(toWide(line).c_str(), &count);
    std::vector<std::string> split;
    for (int i = 1; i < count; ++i) split.push_back(toUtf8(arguments[i]));
    LocalFree(arguments);
    return split;
}

TEST(ElevationCommandLine, IsSplitAsCommandLineToArgvWSplitsIt) {
    for (const std::string arguments : {
             R"(/ElevatedCopy "C:\Program Files (x86)\ジモルガ\G6JMR")",
             R"(a\\\b d"e f"g h)",
             R"(a\\\"b c d)",
             R"(a\\\\"b c" d e)",
             R"(a"b"" c d)",
             R"(a"b""" c d""""e)",
             R"("" "\"" "\\" \\\\")",
             R"(/ElevatedCopy "C:\a b\G6JMR\")",
             "\t x \t y\t",
             R"(C:\ジモ"ルガ\G6"JMR)",
         }) {
        for (const std::string program : {"G6SETUP.EXE ", R"("C:\a b\G6SETUP.EXE" )"}) {
            const std::string line = program + arguments;
            EXPECT_EQ(setup::commandLineArguments(line), systemArguments(line)) << line;
        }
    }
}

TEST(ElevationCommandLine, CarriesAnyFolderThroughTheSystemsSplitting) {
    for (const std::string folder : {
             R"(C:\Program Files (x86)\ジモルガ\G6JMR)",
             R"(C:\ends\in\a\separator\)",
             R"(\\server\share\two\\)",
             R"(C:\"quoted"\ and \\"more\")",
             "tab\there",
             "",
         }) {
        const std::vector<std::string> expected{"/ElevatedCopy", folder, "4242", "0",
                                                "18446744073709551615"};
        EXPECT_EQ(systemArguments("G6SETUP.EXE " + setup::elevatedCopyArguments(
                                                       {folder, 4242, 0, UINT64_MAX})),
                  expected)
            << folder;
    }
}

HANDLE g_ticked = nullptr;
void CALLBACK setTicked(HWND, UINT, UINT_PTR, DWORD) { SetEvent(g_ticked); }

TEST(MessageWait, HandlesTheThreadsMessagesUntilTheHandleIsSignalled) {
    // Signalled only from a timer's message: the wait must dispatch it.
    const platform::win32::UniqueHandle ticked(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_ticked = ticked.get();
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &setTicked);
    ASSERT_NE(timer, 0u);
    PostQuitMessage(7);  // already there when the wait starts
    EXPECT_TRUE(platform::win32::waitPumpingMessages(ticked.get()));
    KillTimer(nullptr, timer);

    // The quit is left for the loop outside.
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);

    EXPECT_FALSE(platform::win32::waitPumpingMessages(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

constexpr wchar_t kExitWith[] = L"--exit-with=";

TEST(Elevation, RunsThisProgramAgainWithItsArgumentsAndReadsItsExitCode) {
    // Wine starts a "runas" program as the same user, with no prompt.
    platform::win32::Win32Platform system(GetModuleHandleW(nullptr), "G6");
    auto owner = system.platform().ui.createTitleWindow(0, nullptr);
    ASSERT_TRUE(owner.has_value());
    (*owner)->showModeless();
    const auto code = system.platform().elevation.runElevated(
        toUtf8(kExitWith) + "37 \"an argument with spaces\"");
    ASSERT_TRUE(code.has_value()) << code.error().description;
    EXPECT_EQ(*code, 37);
}

TEST(VirtualStore, TakesTheFoldersFromTheSystem) {
    platform::win32::Win32Files files("G6");
    const auto folders = files.virtualStore();
    wchar_t local[MAX_PATH];
    ASSERT_NE(GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH), 0u);
    EXPECT_EQ(folders.store, toUtf8(local) + "\\VirtualStore");
    wchar_t windows[MAX_PATH];
    ASSERT_NE(GetSystemWindowsDirectoryW(windows, MAX_PATH), 0u);
    std::vector<std::string> expected;
    for (const wchar_t* name : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"}) {
        wchar_t folder[MAX_PATH];
        if (GetEnvironmentVariableW(name, folder, MAX_PATH) != 0) expected.push_back(toUtf8(folder));
    }
    expected.push_back(toUtf8(windows));
    EXPECT_EQ(folders.protectedFolders, expected);
    EXPECT_FALSE(expected.front().empty());
}

}  // namespace

int main(int argc, char** argv) {
    // Started again by the elevation test: the code asked for where the
    // arguments came through whole, 99 where not.
    const std::vector<std::string> arguments = systemArguments(toUtf8(GetCommandLineW()));
    if (!arguments.empty() && arguments[0].starts_with(toUtf8(kExitWith))) {
        if (arguments.size() != 2 || arguments[1] != "an argument with spaces") return 99;
        return std::stoi(arguments[0].substr(std::wcslen(kExitWith)));
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
