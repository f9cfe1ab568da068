// The log file on the sandbox's file system, and the command line as the
// system hands it over, read the way CommandLineToArgvW reads it.
#include <gtest/gtest.h>
#include <shellapi.h>
#include <windows.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/win32/files/log_file.h"
#include "platform/win32/system/command_line.h"
#include "platform/win32/system/text.h"
#include "setup/command_line.h"
#include "support.h"

namespace {

using platform::win32::toUtf8;
using platform::win32::toWide;

// Gives each test a folder with non-ASCII characters and a space in its name, and makes it the
// current folder, so that a bare "setup.log" lands there.
class LogFileTest : public testing::Test {
protected:
    void SetUp() override {
        CreateDirectoryW(dir.c_str(), nullptr);
        // A log left by an earlier run would be appended to and upset the exact comparisons.
        DeleteFileW((dir + L"\\setup.log").c_str());
        GetCurrentDirectoryW(MAX_PATH, previous);
        SetCurrentDirectoryW(dir.c_str());
    }
    void TearDown() override {
        // Comes first because Windows does not remove a folder that is a process's current one.
        SetCurrentDirectoryW(previous);
        DeleteFileW((dir + L"\\setup.log").c_str());
        RemoveDirectoryW(dir.c_str());
    }

    const std::wstring dir = L"C:\\ログ テスト";
    wchar_t previous[MAX_PATH] = L"";
    platform::win32::Win32LogFiles logs;
};

TEST_F(LogFileTest, AppendsStampedUtf8LinesAfterOneByteOrderMark) {
    // Relative: from the current folder, as the user typed it.
    for (const char* text : {"開始：G6SETUP.EXE", "二行目"}) {
        auto log = logs.openForAppend("setup.log", {}, text);
        ASSERT_TRUE(log) << log.error().description;
    }
    auto log = logs.openForAppend(toUtf8(dir) + "\\setup.log", {}, "三行目");
    ASSERT_TRUE(log);
    ASSERT_TRUE((*log)->appendLine("四行目"));

    const std::string bytes = g6test::readWholeFile(dir + L"\\setup.log");
    ASSERT_EQ(bytes.rfind("\xEF\xBB\xBF", 0), 0u);
    const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[)" +
                              std::to_string(GetCurrentProcessId()) + R"(\] )";
    EXPECT_TRUE(std::regex_match(
        bytes.substr(3), std::regex(stamp + "開始：G6SETUP.EXE\r\n" + stamp + "二行目\r\n" + stamp +
                                    "三行目\r\n" + stamp + "四行目\r\n")))
        << bytes;
    // Another program may read it meanwhile.
    EXPECT_NE(g6test::readWholeFile(dir + L"\\setup.log"), "<missing>");
}

// A new log is held for deletion only until it is one: then another run
// appends to it, and an editor reads it, as with one that was there before.
TEST_F(LogFileTest, ANewLogIsSharedOnceOpen) {
    auto first = logs.openForAppend("setup.log", {}, "一");
    ASSERT_TRUE(first) << first.error().description;
    auto second = logs.openForAppend("setup.log", {}, "二");
    ASSERT_TRUE(second) << second.error().description;
    const HANDLE editor = CreateFileW((dir + L"\\setup.log").c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      0, nullptr);
    EXPECT_NE(editor, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(editor);
}

// Bytes as another program left them.
void writeBytes(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS empties an existing file, so each case starts from exactly these bytes.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

TEST_F(LogFileTest, StartsOnANewLineWhereTheFileEndsWithoutOne) {
    const std::wstring path = dir + L"\\setup.log";
    const struct {
        const char* before;
        const char* between;  // what comes between it and the new line
    } cases[] = {
        {"\xEF\xBB\xBF" "2025-01-01 00:00:00.000 [7] cut sh", "\r\n"},
        {"no mark, a line\r", "\r\n"},
        {"\xEF\xBB\xBF" "ended\r\n", ""},
        {"\xEF\xBB\xBF", ""},  // a mark alone begins no line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        writeBytes(path, c.before);
        auto log = logs.openForAppend("setup.log", {}, "次");
        ASSERT_TRUE(log) << log.error().description;
        const std::string bytes = g6test::readWholeFile(path);
        const std::string expected = std::string(c.before) + c.between;
        EXPECT_EQ(bytes.substr(0, expected.size()), expected);
        EXPECT_TRUE(std::regex_match(bytes.substr(expected.size()),
                                     std::regex(R"(\d{4}-[^\r\n]* \[\d+\] 次\r\n)")))
            << bytes;
    }
}

TEST_F(LogFileTest, RefusesToBeADataFileTheGameOrTheProgramItselfByAnyName) {
    const std::wstring data = dir + L"\\G6Q.DAT";
    const std::wstring link = dir + L"\\link.log";
    writeBytes(data, "questions");
    ASSERT_TRUE(CreateHardLinkW(link.c_str(), data.c_str(), nullptr));
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const std::vector<std::string> offLimits = {toUtf8(dir) + "\\none.dat", toUtf8(data)};
    for (const std::string& path : {toUtf8(data), std::string("G6Q.DAT"), std::string("link.log"),
                                    toUtf8(self)}) {
        SCOPED_TRACE(path);
        const auto log = logs.openForAppend(path, offLimits, "x");
        ASSERT_FALSE(log);
        EXPECT_EQ(log.error().description, platform::kLogIsOffLimits);
    }
    EXPECT_EQ(g6test::readWholeFile(data), "questions");
    // Any other file, and a new one, is a log.
    EXPECT_TRUE(logs.openForAppend("setup.log", offLimits, "x"));
    DeleteFileW(link.c_str());
    DeleteFileW(data.c_str());
}

// What a folder holds, names only.
std::vector<std::wstring> namesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (lstrcmpW(found.cFileName, L".") && lstrcmpW(found.cFileName, L".."))
            names.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

// A log under the name of a file not there yet would become that file: the
// data file the next run copies, the game the next run finds.
TEST_F(LogFileTest, RefusesTheNameOfAFileNotThereYetInAnySpellingAndMakesNothing) {
    const std::wstring game = dir + L"\\ゲーム";
    ASSERT_TRUE(CreateDirectoryW(game.c_str(), nullptr));
    wchar_t shortDir[MAX_PATH] = L"";
    ASSERT_GT(GetShortPathNameW(dir.c_str(), shortDir, MAX_PATH), 0u);
    const std::vector<std::string> offLimits = {toUtf8(dir) + "\\G6Q.DAT",
                                                toUtf8(game) + "\\JIMORU.EXE"};
    const std::string spellings[] = {
        toUtf8(dir) + "\\G6Q.DAT",
        "g6q.dat",                      // relative, and in another case
        ".\\ゲーム\\..\\G6Q.DAT",
        "ゲーム\\jimoru.EXE",
        toUtf8(shortDir) + "\\G6Q.DAT",  // the folder's 8.3 name
        "\\\\?\\" + toUtf8(dir) + "\\G6Q.DAT",
        toUtf8(dir) + "/G6Q.DAT",
        toUtf8(dir) + "\\\\ゲーム\\\\JIMORU.EXE",
        "G6Q.DAT:log",  // a stream would make the file it is a stream of
    };
    for (const std::string& path : spellings) {
        SCOPED_TRACE(path);
        const auto log = logs.openForAppend(path, offLimits, "x");
        ASSERT_FALSE(log);
        EXPECT_EQ(log.error().description, platform::kLogIsOffLimits);
        EXPECT_EQ(namesIn(dir), std::vector<std::wstring>{L"ゲーム"});
        EXPECT_TRUE(namesIn(game).empty());
    }
    // Another name in either folder is a log.
    for (const std::wstring& other : {dir + L"\\G6Q.LOG", game + L"\\JIMORU.EXE.log"}) {
        EXPECT_TRUE(logs.openForAppend(toUtf8(other), offLimits, "x"));
        EXPECT_TRUE(DeleteFileW(other.c_str()));
    }
    RemoveDirectoryW(game.c_str());
}

TEST_F(LogFileTest, AFileThatCannotBeMadeIsTheSystemsError) {
    const struct {
        std::string path;
        const char* code;
    } cases[] = {
        {toUtf8(dir) + "\\no such folder\\setup.log", "エラー 3: "},
        {toUtf8(dir), "エラー 5: "},  // a folder
        {"", "エラー 123: "},
    };
    for (const auto& c : cases) {
        const auto log = logs.openForAppend(c.path, {}, "x");
        ASSERT_FALSE(log) << c.path;
        EXPECT_EQ(log.error().description.rfind(c.code, 0), 0u) << log.error().description;
    }
}

TEST(LogTimeStampTest, IsTheLocalTimeToTheMillisecond) {
    // Every field is padded with zeros to its full width, so 3 milliseconds become "003". The
    // trailing space belongs to the stamp.
    EXPECT_EQ(platform::win32::timeStamp(2025, 4, 1, 9, 5, 7, 3), "2025-04-01 09:05:07.003 ");
    EXPECT_EQ(platform::win32::timeStamp(1999, 12, 31, 23, 59, 59, 999),
              "1999-12-31 23:59:59.999 ");
}

// What the setup reads after its name must be what CommandLineToArgvW makes
// of the whole line, argument for argument.
TEST(CommandLineTest, ReadsTheArgumentsAsCommandLineToArgvWDoes) {
    // The program name follows simpler rules than the arguments: a backslash escapes nothing in
    // it, and an unclosed quote takes the whole line, leaving no arguments. With a leading space
    // the name is empty and G6SETUP.EXE becomes the first argument. Later on, "C:\dir\\" yields
    // C:\dir\, while in "C:\dir\" x the quote is escaped and the argument runs to the end.
    const wchar_t* lines[] = {
        L"G6SETUP.EXE",
        L"G6SETUP.EXE /S",
        L"\"C:\\Program Files\\ジモルガ\\G6SETUP.EXE\" /S -log=\"C:\\ログ フォルダー\\setup.log\"",
        L"\"C:\\setup\\G6SETUP.EXE\"/S",
        L"C:\\setup\\G6SETUP.EXE\t/s \t /?  ",
        L" G6SETUP.EXE /S",
        L"\"C:\\unclosed G6SETUP.EXE /S",
        L"G6SETUP.EXE \"a\"\"b\" c",
        L"G6SETUP.EXE \"\"\" x",
        L"G6SETUP.EXE a\\\\\\\"b \"C:\\dir\\\\\" \"C:\\dir\\\" x",
        L"G6SETUP.EXE \"\" \"\" a\"b c\"d",
        L"G6SETUP.EXE \"D:\\配布\\G6Q.DAT\" 漢字\"かな カナ\"",
    };
    for (const wchar_t* line : lines) {
        SCOPED_TRACE(toUtf8(line));
        int count = 0;
        LPWSTR* words = CommandLineToArgvW(line, &count);
        ASSERT_NE(words, nullptr);
        std::vector<std::string> expected;
        // Starts at 1 to leave out the program name, which afterProgramName cuts off on the other
        // side of the comparison.
        for (int i = 1; i < count; ++i) expected.push_back(toUtf8(words[i]));
        // The array and its strings are one block, freed by one call, after the words have been
        // copied out.
        LocalFree(words);
        EXPECT_EQ(setup::splitArguments(toUtf8(platform::win32::afterProgramName(line))), expected);
    }
}

}  // namespace
