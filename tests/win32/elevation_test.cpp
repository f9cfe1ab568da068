// This program run again elevated, under Wine: the command line as the system
// splits it, the wait that keeps the windows handled, the exit code read back,
// and the folders the VirtualStore mirrors.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/win32/files/elevated_copy_system.h"
#include "platform/win32/files/file_copy.h"
#include "platform/win32/files/files.h"
#include "platform/win32/files/held_folder.h"
#include "platform/win32/files/api_path.h"
#include "platform/win32/handles.h"
#include "platform/win32/system/command_line.h"
#include "platform/win32/system/text.h"
#include "platform/win32/system/growing_buffer.h"
#include "platform/win32/system/message_wait.h"
#include "platform/win32/win32_platform.h"
#include "setup/command_line.h"
#include "setup/elevated_copy.h"
#include "support.h"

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
            const std::wstring wide = toWide(line);
            EXPECT_EQ(setup::splitArguments(toUtf8(platform::win32::afterProgramName(wide))),
                      systemArguments(line))
                << line;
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

int g_ticks = 0;
void CALLBACK countTick(HWND, UINT, UINT_PTR, DWORD) { ++g_ticks; }

TEST(Elevation, RunsThisProgramAgainWithItsArgumentsAndReadsItsExitCode) {
    // Wine starts a "runas" program as the same user, with no prompt.
    platform::win32::Win32Platform system(GetModuleHandleW(nullptr), "G6SETUP", "~g6copy~");
    auto owner = system.platform().ui.createTitleWindow(0, nullptr);
    ASSERT_TRUE(owner.has_value());
    (*owner)->showModeless();
    // The prompt and the wait are on a worker: this thread's timer keeps
    // ticking while the program started again takes its time to end.
    g_ticks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &countTick);
    ASSERT_NE(timer, 0u);
    const auto code = system.platform().elevation.runElevated(
        toUtf8(kExitWith) + "37 \"an argument with spaces\"", **owner);
    KillTimer(nullptr, timer);
    ASSERT_TRUE(code.has_value()) << code.error().description;
    EXPECT_EQ(*code, 37);
    EXPECT_GT(g_ticks, 0) << "the windows' thread stood still while it waited";
}

TEST(VirtualStore, TakesTheFoldersFromTheSystem) {
    platform::win32::Win32Files files(L"~g6copy~");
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

constexpr wchar_t kElevatedCopy[] = L"--elevated-copy";

// A folder of this test's own under the system's temporary folder, made anew.
std::wstring freshFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    std::wstring folder = std::wstring(temp, length) + name;
    // Long names throughout, as the system gives them back.
    wchar_t longName[MAX_PATH];
    const std::wstring base(temp, length);
    const DWORD got = GetLongPathNameW(base.c_str(), longName, MAX_PATH);
    if (got > 0 && got < MAX_PATH) folder = std::wstring(longName, got) + name;
    if (folder.back() == L'\\') folder.pop_back();
    SHFILEOPSTRUCTW remove{};
    const std::wstring doubleNul = folder + L'\0';
    remove.wFunc = FO_DELETE;
    remove.pFrom = doubleNul.c_str();
    remove.fFlags = FOF_NO_UI;
    SHFileOperationW(&remove);
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

void writeFile(const std::wstring& path, const std::string& bytes) {
    const platform::win32::UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                                       CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::vector<std::wstring> namesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const platform::win32::UniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!find) return names;
    do {
        if (std::wcscmp(found.cFileName, L".") && std::wcscmp(found.cFileName, L".."))
            names.push_back(found.cFileName);
    } while (FindNextFileW(find.get(), &found));
    return names;
}

// This program started again as the elevated copy's stand-in, told the id
// and handle to adopt: 0 copied, 1 parent refused, 2 folder refused, 3 copy failed.
DWORD runChild(DWORD parent, std::uint64_t handle, const std::wstring& folder) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" " + kElevatedCopy + L" " +
                        std::to_wstring(parent) + L" " + std::to_wstring(handle) + L" \"" +
                        folder + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started))
        return 99;
    const platform::win32::UniqueHandle process(started.hProcess);
    CloseHandle(started.hThread);
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 99;
    GetExitCodeProcess(process.get(), &code);
    return code;
}

TEST(ElevatedCopySystem, ReadsTheWholeFileThroughItsParentsHandleIntoTheCheckedFolder) {
    const std::wstring base = freshFolder(L"jimoru-elevated");
    const std::wstring folder = base + L"\\G6JMR";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    std::string bytes(700 * 1024, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    writeFile(base + L"\\source.dat", bytes);
    writeFile(base + L"\\JIMORU.EXE", "game");

    platform::win32::Win32Files files(L"~g6copy~");
    auto held = files.holdForReading(toUtf8(base + L"\\source.dat"));
    ASSERT_TRUE(held.has_value()) << held.error().description;
    // The handle is shared with this process: its position here is no
    // business of the copy's.
    const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>((*held)->handleValue()));
    char skipped[1000];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(handle, skipped, sizeof skipped, &got, nullptr));

    // Over an older file that is read-only, as a set copied from a CD is.
    writeFile(folder + L"\\G6Q.DAT", "older");
    ASSERT_TRUE(SetFileAttributesW((folder + L"\\G6Q.DAT").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(runChild(GetCurrentProcessId(), (*held)->handleValue(), folder), 0u);
    EXPECT_EQ(g6test::readWholeFile(folder + L"\\G6Q.DAT"), bytes);
    EXPECT_EQ(namesIn(folder), std::vector<std::wstring>{L"G6Q.DAT"});  // no temporary left

    // Not its parent's id; not a file's handle; a handle that may not read,
    // which the elevated copy could otherwise duplicate with more rights.
    EXPECT_EQ(runChild(GetCurrentProcessId() ^ 0x40, (*held)->handleValue(), folder), 1u);
    const platform::win32::UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const auto valueOf = [](HANDLE h) {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(h));
    };
    EXPECT_EQ(runChild(GetCurrentProcessId(), valueOf(event.get()), folder), 3u);
    writeFile(base + L"\\secret.dat", "not to be read");
    const platform::win32::UniqueFile writeOnly(CreateFileW(
        (base + L"\\secret.dat").c_str(), GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writeOnly);
    EXPECT_EQ(runChild(GetCurrentProcessId(), valueOf(writeOnly.get()), folder), 3u);
    EXPECT_EQ(g6test::readWholeFile(folder + L"\\G6Q.DAT"), bytes);

    // Only into a game's folder: none beside it, or one that is no file.
    ASSERT_TRUE(DeleteFileW((base + L"\\JIMORU.EXE").c_str()));
    EXPECT_EQ(runChild(GetCurrentProcessId(), (*held)->handleValue(), folder), 2u);
    ASSERT_TRUE(CreateDirectoryW((base + L"\\JIMORU.EXE").c_str(), nullptr));
    EXPECT_EQ(runChild(GetCurrentProcessId(), (*held)->handleValue(), folder), 2u);
    EXPECT_EQ(g6test::readWholeFile(folder + L"\\G6Q.DAT"), bytes);
}

// The system's answers of a length, at the longest path it gives.
TEST(GrowingBuffer, GrowsToTheLongestPathAndNoFurther) {
    using platform::win32::fillByLength;
    size_t largest = 0;
    // Wine's GetFinalPathNameByHandleW past MAX_PATH: more, whatever the buffer.
    const auto never = fillByLength([&](wchar_t*, DWORD size) {
        largest = std::max<size_t>(largest, size);
        SetLastError(ERROR_MORE_DATA);
        return DWORD{0};
    });
    ASSERT_FALSE(never);
    EXPECT_EQ(never.error(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(largest, 32768u);
    const auto needing = [](DWORD characters) {
        return [characters](wchar_t* buffer, DWORD size) {
            if (size <= characters) return characters + 1;
            std::fill_n(buffer, characters, L'x');
            buffer[characters] = L'\0';
            return characters;
        };
    };
    const auto longest = fillByLength(needing(32767));
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->size(), 32767u);
    EXPECT_EQ(fillByLength(needing(32768)).error(),
              static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

platform::win32::UniqueHandle openFolder(const std::wstring& folder, DWORD share) {
    return platform::win32::UniqueHandle(CreateFileW(
        folder.c_str(), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Each file made, moved and deleted in the held folder by its name there.
TEST(HeldFolder, CreatesMovesAndDeletesThroughTheFoldersHandle) {
    using namespace platform::win32;
    const std::wstring base = freshFolder(L"jimoru-held");
    ASSERT_TRUE(CreateDirectoryW((base + L"\\G6JMR").c_str(), nullptr));
    writeFile(base + L"\\G6JMR\\G6Q.DAT", "old");
    const UniqueHandle folder = openFolder(base + L"\\G6JMR", kShareAll);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(isAt(folder.get(), base + L"\\g6jmr"));
    EXPECT_FALSE(isAt(folder.get(), base));

    auto temp = openInFolder(folder.get(), L"new.tmp", GENERIC_WRITE | DELETE, 0, FILE_CREATE,
                             FILE_NON_DIRECTORY_FILE);
    ASSERT_TRUE(temp) << temp.error().description;
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(temp->get(), "new", 3, &written, nullptr));
    EXPECT_FALSE(openInFolder(folder.get(), L"new.tmp", GENERIC_WRITE, kShareAll, FILE_CREATE,
                              FILE_NON_DIRECTORY_FILE));  // made new, never opened
    const auto renamed = renameInFolder(temp->get(), folder.get(), L"G6Q.DAT");
    ASSERT_TRUE(renamed) << renamed.error().description;
    temp->reset();
    EXPECT_EQ(g6test::readWholeFile(base + L"\\G6JMR\\G6Q.DAT"), "new");

    auto doomed = openInFolder(folder.get(), L"doomed.tmp", GENERIC_WRITE | DELETE, 0,
                               FILE_CREATE, FILE_NON_DIRECTORY_FILE);
    ASSERT_TRUE(doomed);
    FILE_DISPOSITION_INFO disposition{TRUE};
    ASSERT_TRUE(SetFileInformationByHandle(doomed->get(), FileDispositionInfo, &disposition,
                                           sizeof disposition));
    doomed->reset();
    EXPECT_EQ(namesIn(base + L"\\G6JMR"), std::vector<std::wstring>{L"G6Q.DAT"});

    // One name in the folder, never a way out of it.
    for (const wchar_t* name : {L"..", L".", L"..\\x", L"C:\\x", L"a/b"}) {
        EXPECT_FALSE(openInFolder(folder.get(), name, GENERIC_WRITE, 0, FILE_CREATE,
                                  FILE_NON_DIRECTORY_FILE));
        EXPECT_FALSE(renameInFolder(folder.get(), folder.get(), name));
    }

    // The folder moved away (this test's handle lets it) and another put under
    // its name: what is made goes into the folder held. (Wine renames by the
    // name the folder had when it was opened, so that is shown above.)
    ASSERT_TRUE(MoveFileW((base + L"\\G6JMR").c_str(), (base + L"\\moved").c_str()));
    ASSERT_TRUE(CreateDirectoryW((base + L"\\G6JMR").c_str(), nullptr));
    EXPECT_TRUE(openInFolder(folder.get(), L"made.tmp", GENERIC_WRITE, 0, FILE_CREATE,
                             FILE_NON_DIRECTORY_FILE));
    std::vector<std::wstring> names = namesIn(base + L"\\moved");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"G6Q.DAT", L"made.tmp"}));
    EXPECT_TRUE(namesIn(base + L"\\G6JMR").empty());
}

// What a killed elevated copy left: its own temporary files, and only those.
TEST(HeldFolder, RemovesOnlyThisEditionsLeftoverTemporaryFiles) {
    using namespace platform::win32;
    const std::wstring base = freshFolder(L"jimoru-leftovers");
    // Deep, past what Wine's GetFinalPathNameByHandleW answers.
    std::wstring folder = base;
    while (folder.size() < 300) {
        folder += L"\\a folder of thirty characters";
        ASSERT_TRUE(CreateDirectoryW(forApi(folder).c_str(), nullptr));
    }
    folder += L"\\G6JMR";
    ASSERT_TRUE(CreateDirectoryW(forApi(folder).c_str(), nullptr));
    const auto in = [&](const wchar_t* name) { return forApi(folder + L"\\" + name); };
    for (const wchar_t* name : {L"~g6copy~4242~0.tmp", L"~g6copy~17~99.tmp", L"~g3copy~4242~0.tmp",
                                L"~g6copy~4242~100.tmp", L"~g6copy~-1~0.tmp", L"keep.dat",
                                L"G6Q.DAT"})
        writeFile(in(name), "half");
    ASSERT_TRUE(CreateDirectoryW(in(L"~g6copy~4242~1.tmp").c_str(), nullptr));
    ASSERT_TRUE(CreateHardLinkW(in(L"~g6copy~4242~2.tmp").c_str(), in(L"keep.dat").c_str(),
                                nullptr));
    // One a copy still running holds.
    const UniqueFile running(CreateFileW(in(L"~g6copy~9~0.tmp").c_str(), GENERIC_WRITE, 0,
                                         nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(running);

    const UniqueHandle held = openFolder(forApi(folder), FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(held);
    removeLeftoverTempsIn(held.get(), folder, L"~g6copy~");
    std::vector<std::wstring> names = namesIn(forApi(folder));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"G6Q.DAT", L"keep.dat", L"~g3copy~4242~0.tmp",
                                                L"~g6copy~-1~0.tmp", L"~g6copy~4242~1.tmp",
                                                L"~g6copy~4242~100.tmp", L"~g6copy~4242~2.tmp",
                                                L"~g6copy~9~0.tmp"}));
    EXPECT_EQ(g6test::readWholeFile(in(L"keep.dat")), "half");

    // A link under the name (the host's: Wine makes none) and what it leads to.
    wchar_t links[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"JIMORU_LINKS", links, MAX_PATH);
    ASSERT_GT(length, 0u) << "JIMORU_LINKS is not set";
    std::wstring temps = std::wstring(links, length) + L"\\temps";
    std::replace(temps.begin(), temps.end(), L'/', L'\\');
    const UniqueHandle linked = openFolder(temps, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(linked);
    removeLeftoverTempsIn(linked.get(), temps, L"~g6copy~");
    names = namesIn(temps);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"G6Q.DAT", L"target", L"~g6copy~7~0.tmp"}));
    EXPECT_EQ(g6test::readWholeFile(temps + L"\\target"), "kept\n");

    // Nor is a read-only file cleared that a link under the set's name leads to.
    ASSERT_TRUE(SetFileAttributesW((temps + L"\\target").c_str(), FILE_ATTRIBUTE_READONLY));
    writeFile(base + L"\\source.dat", "new");
    Win32Files files(L"~g6copy~");
    EXPECT_FALSE(files.copyFile(toUtf8(base + L"\\source.dat"), toUtf8(temps + L"\\G6Q.DAT")));
    const UniqueFile source(CreateFileW((base + L"\\source.dat").c_str(), GENERIC_READ,
                                        FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(copyHandleIntoFolder(source.get(), linked.get(), temps, L"G6Q.DAT",
                                      L"~g6copy~"));
    EXPECT_EQ(g6test::readWholeFile(temps + L"\\target"), "kept\n");
    EXPECT_TRUE(GetFileAttributesW((temps + L"\\target").c_str()) & FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW((temps + L"\\target").c_str(), FILE_ATTRIBUTE_NORMAL);
    names = namesIn(temps);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"G6Q.DAT", L"target", L"~g6copy~7~0.tmp"}));
}

TEST(ElevatedCopySystem, RefusesAFolderWhoseFinalPathIsNotTheOneAskedFor) {
    const std::wstring base = freshFolder(L"jimoru-final-path");
    const std::wstring longParent = base + L"\\a rather long folder name";
    ASSERT_TRUE(CreateDirectoryW(longParent.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((longParent + L"\\G6JMR").c_str(), nullptr));

    EXPECT_TRUE(platform::win32::openCheckedFolder(longParent + L"\\G6JMR").has_value());
    // Case is no difference to the file system.
    std::wstring upper = longParent + L"\\g6jmr";
    EXPECT_TRUE(platform::win32::openCheckedFolder(upper).has_value());

    // The same folder by its short name: the system resolves it to another path.
    wchar_t shortName[MAX_PATH];
    const DWORD length = GetShortPathNameW(longParent.c_str(), shortName, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::wstring shortParent(shortName, length);
    if (shortParent == longParent) GTEST_SKIP() << "this file system gives no short names";
    EXPECT_FALSE(platform::win32::openCheckedFolder(shortParent + L"\\G6JMR").has_value());

    // And the elevated copy refuses to work there at all.
    platform::win32::Win32ElevatedCopySystem system(L"~g6copy~");
    writeFile(longParent + L"\\JIMORU.EXE", "game");
    EXPECT_FALSE(system.openSetFolder(toUtf8(shortParent + L"\\G6JMR"), "JIMORU.EXE"));
    EXPECT_FALSE(platform::win32::openCheckedFolder(L"\\\\server\\share\\G6JMR").has_value());
}

TEST(ElevatedCopySystem, RefusesAFolderReachedThroughALink) {
    // Wine makes no links of its own; the host laid out `folder` -> `real`.
    wchar_t links[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"JIMORU_LINKS", links, MAX_PATH);
    ASSERT_GT(length, 0u) << "JIMORU_LINKS is not set";
    std::wstring root(links, length);
    for (wchar_t& c : root)
        if (c == L'/') c = L'\\';
    const auto real = platform::win32::openCheckedFolder(root + L"\\real");
    ASSERT_TRUE(real.has_value()) << (real ? "" : real.error().description);
    EXPECT_FALSE(platform::win32::openCheckedFolder(root + L"\\folder").has_value());
    EXPECT_FALSE(platform::win32::openCheckedFolder(root + L"\\folder\\.").has_value());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Started again by the elevation test: the code asked for where the
    // arguments came through whole, 99 where not.
    const std::vector<std::string> arguments = systemArguments(toUtf8(GetCommandLineW()));
    if (!arguments.empty() && arguments[0].starts_with(toUtf8(kExitWith))) {
        if (arguments.size() != 2 || arguments[1] != "an argument with spaces") return 99;
        Sleep(300);
        return std::stoi(arguments[0].substr(std::wcslen(kExitWith)));
    }
    if (arguments.size() == 4 && arguments[0] == toUtf8(kElevatedCopy)) {
        platform::win32::Win32ElevatedCopySystem system(L"~g6copy~");
        if (!system.adoptParent(static_cast<std::uint32_t>(std::stoul(arguments[1])))) return 1;
        if (!system.openSetFolder(arguments[3], "JIMORU.EXE")) return 2;
        if (!system.copyFromParent(std::stoull(arguments[2]), "G6Q.DAT")) return 3;
        return 0;
    }
    testing::InitGoogleTest(&argc, argv);
    return g6test::runAllTests();
}
