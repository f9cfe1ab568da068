// The file operations against the sandbox's real file system.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/files/api_path.h"
#include "platform/win32/files/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/system/errors.h"
#include "platform/win32/system/text.h"
#include "support.h"

namespace {

using platform::win32::toUtf8;
using platform::win32::toWide;

// Test files are written and read here directly with the W functions, in
// extended-length form, so the helpers do not depend on the code under test.
std::wstring longForm(const std::string& path) { return L"\\\\?\\" + toWide(path); }

// CREATE_ALWAYS empties a file that is already there, but it fails on one marked read-only, so
// tests set that attribute after writing. A failed ASSERT here leaves this helper, not the test
// that called it.
void writeFile(const std::string& path, const std::string& bytes) {
    const HANDLE file = CreateFileW(longForm(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // Closed before the count is checked: the handle shares nothing, so leaving it open after a
    // short write would block later opens of the file.
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size());
}

std::string readFile(const std::string& path) { return g6test::readWholeFile(longForm(path)); }

// Gives the names as stored on disk, folders included. A set makes comparisons independent of the
// order the file system lists them in. A folder that cannot be listed gives an empty set, just as
// an empty one does.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(longForm(folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.insert(toUtf8(name));
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

// Expects a path in extended-length form; the recursion keeps that form by appending to it. A path
// that does not exist is left at once, so this can run before a test's folder was ever made.
void removeTree(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        WIN32_FIND_DATAW found;
        const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L"..") removeTree(path + L"\\" + name);
            } while (FindNextFileW(find, &found));
            // The search handle is closed before the folder is removed, since an open search can
            // keep the folder in use.
            FindClose(find);
        }
        RemoveDirectoryW(path.c_str());
    } else {
        // DeleteFileW refuses a read-only file, and some tests leave such files behind, so the
        // attribute goes first.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
    }
}

// Content that a text-mode or chunked copy would get wrong: NULs, CR LF,
// Ctrl-Z, and more than one of the copy's 256 KiB chunks with a ragged end.
std::string binaryContent(size_t size) {
    std::string bytes(size, '\0');
    // 7919 leaves 239 modulo 256, an odd step, so the bytes run through all 256 values before
    // repeating: 0, 239, 222 and so on. Where size_t has 32 bits the product wraps for the larger
    // sizes, which does not change its remainder by 256.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) % 256);
    // The explicit length 4 keeps the NUL, at which a plain literal would end. Replacing four
    // bytes by four keeps the size as asked, provided that size is at least 4.
    bytes.replace(0, 4, std::string("\r\n\x1a\0", 4));
    return bytes;
}

// Records a WM_APP, whose lParam is where.
struct Handled {
    // Needs no synchronisation: the window procedure that sets it runs on the thread that made the
    // window, which is the test's own.
    bool handled = false;
};

// Messages other than WM_APP must reach DefWindowProcW, or creating the window would already fail.
// The lParam is a bare pointer, so the Handled it points to has to live until the message has been
// handled.
LRESULT CALLBACK recordApp(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_APP) return DefWindowProcW(window, message, wParam, lParam);
    Handled& seen = *reinterpret_cast<Handled*>(lParam);
    seen.handled = true;
    return 0;
}

// Gives each test a folder of its own, named after the test, and a fresh Win32Files. Tests thus do
// not see each other's files, and a check of a folder's whole listing is meaningful.
class FilesTest : public testing::Test {
protected:
    void SetUp() override {
        dir = std::string("C:\\g6files\\") +
              testing::UnitTest::GetInstance()->current_test_info()->name();
        // A run that was broken off may have left the folder behind, and CreateDirectoryW fails on
        // an existing one, so the old tree has to go first.
        removeTree(longForm(dir));
        // The result is ignored because the parent exists from the second test on. If it really
        // could not be made, the assertion on the next line fails.
        CreateDirectoryW(L"C:\\g6files", nullptr);
        ASSERT_TRUE(CreateDirectoryW(longForm(dir).c_str(), nullptr));
    }
    // GoogleTest calls this after a failed assertion too, so a failing test still clears its
    // folder. Files written outside `dir` are not covered; the tests that make them delete them.
    void TearDown() override { removeTree(longForm(dir)); }

    // Joins the text and checks nothing, so a name may hold subfolders, wildcards or a trailing
    // part that does not exist.
    std::string at(const std::string& name) const { return dir + "\\" + name; }

    // The text given here begins the names of the copy's temporary files; the test of leftovers
    // builds its file names on it.
    platform::win32::Win32Files files{L"~g6copy~"};
    std::string dir;
};

TEST_F(FilesTest, FindFileTakesTheNameLiterally) {
    writeFile(at("JIMORU.EXE"), "game");
    ASSERT_TRUE(CreateDirectoryW(toWide(at("DATA.EXE")).c_str(), nullptr));
    struct Case {
        std::string path;
        std::string expected;
    };
    // An empty expected name means that the file is not there. The loop below also demands that
    // this is an answer and not an error, even for malformed or overlong paths.
    const Case cases[] = {
        {at("JIMORU.EXE"), "JIMORU.EXE"},
        {at("jimoru.exe"), "JIMORU.EXE"},  // the name as stored
        {at("MISSING.EXE"), ""},
        {dir + "\\NoSuchFolder\\JIMORU.EXE", ""},
        {at("JIMORU.EX?"), ""},
        {at("J*.EXE"), ""},
        {at("*"), ""},
        {at("JIMORU.EX<"), ""},              // a DOS wildcard to FindFirstFile
        {at("JIMORU.EXE\\JIMORU.EXE"), ""},  // a file used as a folder
        {at("DATA.EXE"), ""},                // a folder is not a file
        {dir + "\\", ""},
        {at("JIMORU.EXE") + std::string("\0.txt", 5), ""},  // a NUL does not cut it short
        // Never resolved against the current folder, which holds the game here.
        {"JIMORU.EXE", ""},
        {".\\JIMORU.EXE", ""},
        {dir.substr(0, 2) + "JIMORU.EXE", ""},           // C:JIMORU.EXE
        {dir.substr(2) + "\\JIMORU.EXE", ""},           // \folder\JIMORU.EXE
        {"C:\\" + std::string(40000, 'a') + "\\JIMORU.EXE", ""},  // beyond any file system
    };
    // Makes the test's folder current, so that a relative name would find the real JIMORU.EXE if
    // it were resolved. The destructor puts the old folder back even when an ASSERT leaves the
    // test early, and before TearDown, which could not remove a folder still in use as the current
    // one.
    struct CurrentFolder {
        explicit CurrentFolder(const std::string& folder) {
            GetCurrentDirectoryW(MAX_PATH, previous);
            SetCurrentDirectoryW(toWide(folder).c_str());
        }
        ~CurrentFolder() { SetCurrentDirectoryW(previous); }
        // Initialised before the constructor's body runs, although it is declared below it, so the
        // body's result is not overwritten.
        wchar_t previous[MAX_PATH] = L"";
    } current(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto found = files.findFile(c.path);
        // Tells an error apart from "not found": a failed lookup ends the test here, while an
        // empty name goes on to the comparison.
        ASSERT_TRUE(found) << found.error().description;
        EXPECT_EQ(*found, c.expected);
    }
}

TEST_F(FilesTest, FindFileMatchesAShortNameAndGivesTheLongOne) {
    const std::string longName = "出題データ long name.dat";
    writeFile(at(longName), "x");
    wchar_t shortPath[MAX_PATH];
    const DWORD length = GetShortPathNameW(toWide(at(longName)).c_str(), shortPath, MAX_PATH);
    // GetShortPathNameW gives 0 on failure and the size it needs when the buffer is too small,
    // hence both bounds. A path that comes back unchanged means the file system made no short
    // names, and there is nothing to test.
    if (length == 0 || length >= MAX_PATH || toUtf8(shortPath) == at(longName))
        GTEST_SKIP() << "no 8.3 names on this file system";
    // The path's folders may be shortened as well, but findFile gives the file's name alone, so
    // the comparison is with longName and not with a path.
    EXPECT_EQ(files.findFile(toUtf8(shortPath)).value(), longName);
}

TEST_F(FilesTest, FileSizeIsTheBytesOnDiskAndAMissingFileIsNotFound) {
    writeFile(at("G6Q.DAT"), binaryContent(200 * 1024 + 3));
    writeFile(at("empty.dat"), "");
    // 200 * 1024 + 3 is 204,803 bytes, a size that is no multiple of a sector or a cluster, so a
    // size rounded up to the space taken on disk would show.
    EXPECT_EQ(files.fileSize(at("G6Q.DAT")).value(), 200u * 1024 + 3);
    EXPECT_EQ(files.fileSize(at("empty.dat")).value(), 0u);
    // An empty file has the size 0 while a missing one is an error, so a caller can tell the two
    // apart.
    const auto missing = files.fileSize(at("missing.dat"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().number, platform::kFileNotFound);
}

TEST_F(FilesTest, IsNonEmptyFileOnlyForAFileWithBytesInIt) {
    writeFile(at("G6Q.DAT"), "q");
    writeFile(at("empty.dat"), "");
    ASSERT_TRUE(CreateDirectoryW(longForm(at("G6PIC.DAT")).c_str(), nullptr));
    // Unlike fileSize, the question has an answer for a missing file, a folder or a device: false,
    // without an error. The loop checks both that there was no error and what the answer was.
    const struct {
        std::string path;
        bool filled;
    } cases[] = {
        {at("G6Q.DAT"), true},         {at("g6q.dat"), true},
        {at("empty.dat"), false},      {at("G6PIC.DAT"), false},  // a folder
        {at("missing.dat"), false},    {at("missing\\G6Q.DAT"), false},
        {at("G6Q.DAT\\x"), false},  // a file taken for a folder
        {at("NUL"), false},            // a device
    };
    for (const auto& c : cases) {
        const auto filled = files.isNonEmptyFile(c.path);
        ASSERT_TRUE(filled) << c.path << ": " << filled.error().description;
        EXPECT_EQ(*filled, c.filled) << c.path;
    }
}

TEST_F(FilesTest, SameContentsReadsBothToTheEnd) {
    const std::string bytes = binaryContent(600 * 1024 + 5);  // three reads, ragged end
    std::string lastDiffers = bytes;
    // Flipping one bit of the final byte keeps the length equal, so neither the sizes nor the
    // earlier reads can give the difference away.
    lastDiffers.back() = static_cast<char>(lastDiffers.back() ^ 1);
    writeFile(at("G6PIC.DAT"), bytes);
    writeFile(at("twin.dat"), bytes);
    writeFile(at("last.dat"), lastDiffers);
    writeFile(at("short.dat"), bytes.substr(0, bytes.size() - 1));
    writeFile(at("empty.dat"), "");
    writeFile(at("empty2.dat"), "");
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {at("G6PIC.DAT"), at("twin.dat"), true},   {at("G6PIC.DAT"), at("G6PIC.DAT"), true},
        {at("G6PIC.DAT"), at("last.dat"), false},  {at("G6PIC.DAT"), at("short.dat"), false},
        {at("empty.dat"), at("empty2.dat"), true},
    };
    for (const auto& c : cases) {
        const auto same = files.sameContents(c.a, c.b);
        ASSERT_TRUE(same) << c.a << " | " << c.b << ": " << same.error().description;
        EXPECT_EQ(*same, c.same) << c.a << " | " << c.b;
    }
    // A missing file is an error and not "different", whichever of the two paths it is; hence both
    // orders.
    for (const auto& [a, b] : {std::pair{at("G6PIC.DAT"), at("missing.dat")},
                               std::pair{at("missing.dat"), at("G6PIC.DAT")}}) {
        const auto missing = files.sameContents(a, b);
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().number, platform::kFileNotFound);
    }
}

TEST_F(FilesTest, ProgramFolderIsTheExecutablesFolderWithoutSeparator) {
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring expected = module;
    // Cuts at the last backslash and drops it too: C:\\a\\t.exe becomes C:\\a.
    expected.resize(expected.find_last_of(L'\\'));
    const auto found = files.programFolder();
    ASSERT_TRUE(found) << found.error().description;
    const std::string folder = *found;
    EXPECT_EQ(folder, toUtf8(expected));
    // Holds as long as the test program does not lie in a drive's root, where the separator
    // belongs to the folder, as the next test shows.
    EXPECT_NE(folder.back(), '\\');
}

TEST(FolderOfModuleTest, OnlyADrivesRootKeepsItsSeparator) {
    // The root keeps its separator because C: alone means the current folder of that drive. The
    // extended-length prefix is taken off again: \\\\?\\UNC\\server\\share\\G6 comes back as
    // \\\\server\\share\\G6. A share's root, in contrast to a drive's, ends without a separator.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"C:\\Games\\JIMORU\\G6SETUP.EXE", L"C:\\Games\\JIMORU"},
        {L"C:\\G6SETUP.EXE", L"C:\\"},
        {L"\\\\?\\C:\\Games\\G6SETUP.EXE", L"C:\\Games"},
        {L"\\\\?\\D:\\G6SETUP.EXE", L"D:\\"},
        {L"\\\\?\\UNC\\server\\share\\G6\\G6SETUP.EXE", L"\\\\server\\share\\G6"},
        {L"\\\\server\\share\\G6SETUP.EXE", L"\\\\server\\share"},
    };
    for (const auto& [module, folder] : cases)
        EXPECT_EQ(platform::win32::folderOfModule(module), folder) << toUtf8(module);
}

TEST(SystemErrorTest, DescriptionIsTheSystemsOwnWordingAfterTheCode) {
    const std::string denied = platform::win32::systemMessage(ERROR_ACCESS_DENIED);
    // rfind with position 0 tries the match at the very start only, so this asks whether the text
    // begins with the code. ERROR_ACCESS_DENIED is 5.
    EXPECT_EQ(denied.rfind("エラー 5: ", 0), 0u) << denied;
    EXPECT_GT(denied.size(), std::string("エラー 5: ").size());
    // The system's message texts usually end in a line break, which must not get into a
    // description.
    EXPECT_EQ(denied.find_first_of("\r\n"), std::string::npos) << denied;
    // The code is written in unsigned decimal: 0x20000000 is 536,870,912, and 65,535 more makes
    // 536,936,447. Windows keeps bit 29 for codes defined by applications, so the system has no
    // wording, and the colon goes as well.
    EXPECT_EQ(platform::win32::systemMessage(0x2000FFFF), "エラー 536936447");  // no text for it
}

// A closer that fails and says so, as closing a handle twice would.
std::vector<int> closed;
// The closer is a template argument of Unique and can carry no state, so it records into a global.
// The error is set last, so that growing the vector cannot disturb it.
void closeAndFail(int handle) {
    closed.push_back(handle);
    SetLastError(ERROR_INVALID_HANDLE);
}

TEST(UniqueTest, ClosingKeepsTheLastErrorAndPutClosesWhatWasHeld) {
    // The list is global and would otherwise keep its entries when the tests are repeated within
    // one process.
    closed.clear();
    {
        // Traced: the handle holds 3; put() closes 3 and offers the empty place; 5 is written
        // there; the end of the block closes 5. If put() did not close first, 3 would leak.
        platform::win32::Unique<int, &closeAndFail> handle(3);
        *handle.put() = 5;  // as a function with an out-parameter fills it
        EXPECT_EQ(closed, std::vector<int>{3});
        EXPECT_EQ(handle.get(), 5);
        // Set as the last step in the block, so that the destructor's call of closeAndFail is what
        // could change it.
        SetLastError(ERROR_SHARING_VIOLATION);
    }
    // The parentheses keep the macro from taking the comma inside the braces as the start of
    // another argument.
    EXPECT_EQ(closed, (std::vector<int>{3, 5}));
    // closeAndFail left ERROR_INVALID_HANDLE during the closing, so the earlier value survives
    // only if Unique saves and restores it around the call. Code that returns early can thus still
    // read the error that made it return.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

// Wine itself takes long normal paths, so the extended form is checked here.
TEST(ApiPathTest, LongPathsTakeTheExtendedLengthForm) {
    // Each of these characters is one UTF-16 unit but three bytes in UTF-8. The name alone is 260
    // units long, so with a folder before it the path is past the limit in each form below.
    const std::wstring name(MAX_PATH, L'字');
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"C:\\GAME\\G6Q.DAT", L"C:\\GAME\\G6Q.DAT"},
        {L"C:\\" + name, L"\\\\?\\C:\\" + name},
        {L"\\\\server\\share\\" + name, L"\\\\?\\UNC\\server\\share\\" + name},
        {L"\\\\?\\C:\\" + name, L"\\\\?\\C:\\" + name},
    };
    for (const auto& [full, expected] : cases)
        EXPECT_EQ(platform::win32::forApi(full), expected) << toUtf8(full.substr(0, 20));
    // Just short of the limit CreateDirectoryW sets for the normal form.
    const std::wstring edge = L"C:\\" + std::wstring(MAX_PATH - 12 - 4, L'a');
    // The edge is 3 + 244 = 247 units, which with the closing NUL makes 248. One more character,
    // and the path needs the prefix.
    EXPECT_EQ(platform::win32::forApi(edge), edge);
    EXPECT_EQ(platform::win32::forApi(edge + L"a"), L"\\\\?\\" + edge + L"a");
}

// A path holds at most 32,767 UTF-16 units, its \\?\ prefix included; a
// longer name reaches no file system call (Wine reads past the end of one).
TEST(ApiPathTest, ANameLongerThanAnyPathIsRefusedUnasked) {
    constexpr size_t kLimit = 32767;
    // Folders of 200 characters, as a file system takes them, then padding.
    auto name = [](const std::string& start, size_t length) {
        std::string path = start;
        while (path.size() + 201 < length) path += std::string(200, 'a') + "\\";
        return path + std::string(length - path.size(), 'b');
    };
    struct Case {
        std::string start;
        size_t prefix;  // what the extended form adds
    };
    const Case forms[] = {{"C:\\", 4}, {"\\\\server\\share\\", 6}, {"\\\\?\\C:\\", 0}};
    for (const Case& form : forms) {
        SCOPED_TRACE(form.start);
        // For a drive path this is 32,767 - 4 = 32,763 units: the longest that still fits once the
        // prefix is added.
        const auto atLimit = platform::win32::fullPath(name(form.start, kLimit - form.prefix));
        ASSERT_TRUE(atLimit) << atLimit.error().description;
        EXPECT_EQ(platform::win32::forApi(*atLimit).size(), kLimit);
        // One unit too many shows that the limit is exact and counts the prefix; the other two lie
        // far past it.
        for (const size_t length : {kLimit - form.prefix + 1, size_t{60000}, size_t{1} << 20}) {
            const auto past = platform::win32::fullPath(name(form.start, length));
            ASSERT_FALSE(past);
            EXPECT_EQ(past.error().system, static_cast<std::uint32_t>(ERROR_FILENAME_EXCED_RANGE));
        }
    }

    // As the settings store may hand it over: the game is simply not there.
    // Around 60,000 units, Wine's own lookup used to crash.
    platform::win32::Win32Files files{L"~g6copy~"};
    // JIMORU.EXE has 10 characters and is added directly to the last name. The first length
    // therefore makes a path that just fits with its prefix, and the second one a path one unit
    // too long. On both sides of the limit findFile has to give an empty name, not the error
    // fullPath gives.
    for (const size_t length : {kLimit - 4 - 10, kLimit - 4 - 9, size_t{60000}, size_t{1} << 20}) {
        const auto found = files.findFile(name("C:\\", length) + "JIMORU.EXE");
        ASSERT_TRUE(found) << length << ": " << found.error().description;
        EXPECT_EQ(*found, "") << length;
    }
}

TEST_F(FilesTest, CopyIsByteIdenticalAndReplacesAnOlderTarget) {
    // Three full chunks of 256 KiB and 17 bytes, 786,449 in all, so the last read comes back
    // short.
    const std::string content = binaryContent(3 * 256 * 1024 + 17);
    writeFile(at("G6Q.DAT"), content);
    ASSERT_TRUE(CreateDirectoryW(toWide(at("G6JMR")).c_str(), nullptr));

    ASSERT_TRUE(files.copyFile(at("G6Q.DAT"), at("G6JMR\\G6Q.DAT")));
    EXPECT_EQ(readFile(at("G6JMR\\G6Q.DAT")), content);

    // If the copy wrote over the old file in place without cutting it, the rest of these 1,310,720
    // bytes would follow the new content.
    writeFile(at("G6JMR\\G6Q.DAT"), std::string(5 * 256 * 1024, 'o'));  // longer than the new one
    writeFile(at("G6Q.DAT"), "new");
    ASSERT_TRUE(files.copyFile(at("G6Q.DAT"), at("G6JMR\\G6Q.DAT")));
    EXPECT_EQ(readFile(at("G6JMR\\G6Q.DAT")), "new");
    EXPECT_EQ(readFile(at("G6Q.DAT")), "new");
    // The listing shows that no temporary file stays beside the target after a successful copy.
    EXPECT_EQ(namesIn(at("G6JMR")), std::set<std::string>{"G6Q.DAT"});
}

TEST_F(FilesTest, SameContentsComparesEveryByteAndTheSize) {
    // Past one chunk of the comparison (1 MiB), with a ragged end.
    const std::string content = binaryContent(2 * 1024 * 1024 + 333);
    writeFile(at("a"), content);
    writeFile(at("same"), content);
    std::string lastByte = content;
    lastByte.back() ^= 1;
    writeFile(at("last byte"), lastByte);
    std::string secondChunk = content;
    // Offset 1,048,581 is five bytes into the second chunk. The size and the whole first chunk are
    // equal, so a comparison that stopped after one chunk would call the files the same.
    secondChunk[1024 * 1024 + 5] ^= 0x40;
    writeFile(at("second chunk"), secondChunk);
    writeFile(at("short"), content.substr(0, content.size() - 1));
    writeFile(at("empty"), "");
    writeFile(at("empty too"), "");

    EXPECT_EQ(files.sameContents(at("a"), at("same")), true);
    EXPECT_EQ(files.sameContents(at("a"), at("last byte")), false);
    EXPECT_EQ(files.sameContents(at("a"), at("second chunk")), false);
    EXPECT_EQ(files.sameContents(at("a"), at("short")), false);
    EXPECT_EQ(files.sameContents(at("empty"), at("empty too")), true);
    const auto missing = files.sameContents(at("a"), at("missing"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().number, platform::kFileNotFound);
}

TEST_F(FilesTest, HoldForReadingTakesRegularFilesOnlyAndKeepsThemFromChange) {
    writeFile(at("G6Q.DAT"), "questions");
    auto held = files.holdForReading(at("G6Q.DAT"));
    ASSERT_TRUE(held.has_value());
    // Others may read it, not write or delete it.
    EXPECT_EQ(readFile(at("G6Q.DAT")), "questions");
    // This open shares reading, so it would get along with a handle that only reads. Its failure
    // therefore comes from the hold, which does not let others write.
    const platform::win32::UniqueFile writer(CreateFileW(toWide(at("G6Q.DAT")).c_str(),
                                                         GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                         OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer);
    EXPECT_FALSE(files.deleteFile(at("G6Q.DAT")).has_value());
    // The same deletion that failed above succeeds once the hold is released, which shows that the
    // hold was the reason.
    held->reset();
    EXPECT_TRUE(files.deleteFile(at("G6Q.DAT")).has_value());

    ASSERT_TRUE(CreateDirectoryW(toWide(at("a folder")).c_str(), nullptr));
    // A folder is refused outright, so a caller never ends up with a handle it cannot read from.
    EXPECT_FALSE(files.holdForReading(at("a folder")).has_value());
    const auto missing = files.holdForReading(at("missing"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().number, platform::kFileNotFound);
}

TEST_F(FilesTest, NormalFolderFoldsSeparatorsDotsAndShortNames) {
    ASSERT_TRUE(CreateDirectoryW(toWide(at("a rather long name")).c_str(), nullptr));
    // G6JMR does not exist yet at this point. The existing part of the path is brought to its
    // normal form and the missing end kept as it was given.
    EXPECT_EQ(files.normalFolder(dir + "/a rather long name/./G6JMR"),
              at("a rather long name\\G6JMR"));
    EXPECT_EQ(files.normalFolder(dir + "\\\\a rather long name\\G6JMR\\"),
              at("a rather long name\\G6JMR"));
    wchar_t shortName[MAX_PATH];
    const DWORD length =
        GetShortPathNameW(toWide(at("a rather long name")).c_str(), shortName, MAX_PATH);
    // Not skipped where there are no short names: GetShortPathNameW then gives the long path, and
    // the expectations below hold all the same.
    ASSERT_GT(length, 0u);
    EXPECT_EQ(files.normalFolder(toUtf8(std::wstring(shortName, length)) + "\\G6JMR"),
              at("a rather long name\\G6JMR"));
    ASSERT_TRUE(CreateDirectoryW(toWide(at("a rather long name\\G6JMR")).c_str(), nullptr));
    // Now that the folder exists, its name comes back as stored, although it was asked for in
    // lower case.
    EXPECT_EQ(files.normalFolder(toUtf8(std::wstring(shortName, length)) + "\\g6jmr"),
              at("a rather long name\\G6JMR"));
}

// The copy runs on a thread of its own: this one goes on handling its
// windows' messages meanwhile.
TEST_F(FilesTest, CopyHandlesTheWindowsMessagesMeanwhile) {
    // The file is small, so the copy may end quickly; the message must be handled even then.
    const std::string content = binaryContent(65536 + 3);
    writeFile(at("G6Q.DAT"), content);
    ASSERT_TRUE(CreateDirectoryW(toWide(at("G6JMR")).c_str(), nullptr));
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &recordApp;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"G6FILES_Recorder";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    // Created on this thread, so messages posted to it wait in this thread's queue. The window is
    // destroyed at the end of the test.
    const platform::win32::UniqueWindow window(
        CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                        nullptr, nullptr, windowClass.hInstance, nullptr));
    ASSERT_TRUE(window);

    Handled seen;
    // PostMessageW only queues the message. Nothing in the test takes messages out, so `handled`
    // can become true only if copyFile dispatches them while it waits.
    PostMessageW(window.get(), WM_APP, 0, reinterpret_cast<LPARAM>(&seen));
    ASSERT_TRUE(files.copyFile(at("G6Q.DAT"), at("G6JMR\\G6Q.DAT")));
    EXPECT_TRUE(seen.handled) << "no message was handled during the copy";
    EXPECT_EQ(readFile(at("G6JMR\\G6Q.DAT")), content);
}

TEST_F(FilesTest, CopyRemovesWhatAKilledCopyLeftBehindAndNothingElse) {
    writeFile(at("G6Q.DAT"), "questions");
    ASSERT_TRUE(CreateDirectoryW(toWide(at("G6JMR")).c_str(), nullptr));
    // The pattern is the prefix, a number that fits 32 bits, a tilde, a number from 0 to 99 and
    // .tmp. 4294967295 and 99 are the largest values that still match.
    const std::set<std::string> leftovers = {"~g6copy~4242~0.tmp", "~g6copy~4294967295~99.tmp"};
    // Each differs from what the setup writes in one part only.
    const std::set<std::string> others = {
        "~G6COPYmine.TMP",           "~G6COPY~17~4.TMP",        "~g6copy~17~3.TMP",
        "~g6copy~017~3.tmp",         "~g6copy~17~03.tmp",       "~g6copy~17~100.tmp",
        "~g6copy~4294967296~0.tmp",  "~g6copy~-1~0.tmp",        "~g6copy~~0.tmp",
        "~g6copy~17~.tmp",           "~g6copy~17~3~4.tmp",      "~g6copy~1a~0.tmp",
        "~g6copy~17~3.tmp.bak",      "my~g6copy~17~3.tmp",      "~g6copy4242-0.tmp",
        "~g6copy~.tmp",
    };
    for (const std::string& name : leftovers) writeFile(at("G6JMR\\" + name), "half");
    for (const std::string& name : others) writeFile(at("G6JMR\\" + name), "theirs");
    // A folder whose name fits the pattern has to stay, and it must not make the copy fail.
    ASSERT_TRUE(CreateDirectoryW(toWide(at("G6JMR\\~g6copy~5~0.tmp")).c_str(), nullptr));

    ASSERT_TRUE(files.copyFile(at("G6Q.DAT"), at("G6JMR\\G6Q.DAT")));
    std::set<std::string> expected = others;
    expected.insert({"G6Q.DAT", "~g6copy~5~0.tmp"});
    EXPECT_EQ(namesIn(at("G6JMR")), expected);

    // Another edition's copy names its temporaries after its own set and
    // leaves G6's alone.
    writeFile(at("G3Q.DAT"), "third");
    ASSERT_TRUE(CreateDirectoryW(toWide(at("G3JMR")).c_str(), nullptr));
    for (const char* name : {"~g6copy~4242~0.tmp", "~g3copy~4242~0.tmp"})
        writeFile(at("G3JMR\\") + name, "half");
    platform::win32::Win32Files third{L"~g3copy~"};
    ASSERT_TRUE(third.copyFile(at("G3Q.DAT"), at("G3JMR\\G3Q.DAT")));
    EXPECT_EQ(namesIn(at("G3JMR")), (std::set<std::string>{"G3Q.DAT", "~g6copy~4242~0.tmp"}));
}

// Wine makes no symbolic links itself (CreateSymbolicLinkW does nothing), so
// the host makes them beside an empty folder `real`: `folder` links to it and
// `G6Q.DAT` to the G6Q.DAT inside it. JIMORU_LINKS names that place, and
// JIMORU_SHM_LINKS the same on a tmpfs.
std::string hostLinks(const wchar_t* variable = L"JIMORU_LINKS") {
    wchar_t value[MAX_PATH] = L"";
    // GetEnvironmentVariableW gives 0 when the variable is not set; the callers take the empty
    // result for that and stop.
    if (!GetEnvironmentVariableW(variable, value, MAX_PATH)) return {};
    std::string links = toUtf8(value);
    // The result is used behind \\\\?\\, where Windows does not turn forward slashes into
    // separators.
    std::replace(links.begin(), links.end(), '/', '\\');
    return links;
}

// The same folder as `windowsPath` on C:, seen through Wine's Z: drive, which
// maps the host's root: a second drive letter for one folder.
std::string throughDriveZ(const std::string& windowsPath) {
    wchar_t prefix[MAX_PATH] = L"";
    if (!GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH)) return {};
    // substr(2) drops the C: so that the rest can follow drive_c. With a prefix of /p,
    // C:\\g6files\\T becomes Z:\\p\\drive_c\\g6files\\T.
    std::string path = "Z:" + toUtf8(prefix) + "/drive_c" + windowsPath.substr(2);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

TEST_F(FilesTest, SameFileGoesByIdentityNotByName) {
    writeFile(at("G6Q.DAT"), "questions");
    writeFile(at("COPY.DAT"), "questions");
    ASSERT_TRUE(CreateHardLinkW(toWide(at("HARD.DAT")).c_str(), toWide(at("G6Q.DAT")).c_str(),
                                nullptr));
    const std::string links = hostLinks();
    ASSERT_FALSE(links.empty()) << "JIMORU_LINKS is not set";
    // Lies outside the test's folder, so TearDown does not remove it; the last line of the test
    // does.
    writeFile(links + "\\real\\G6Q.DAT", "linked");
    const std::string viaZ = throughDriveZ(at("G6Q.DAT"));
    ASSERT_FALSE(viaZ.empty()) << "not running under Wine";
    // Proves that the Z: path really leads to the same file before the table relies on it.
    ASSERT_EQ(readFile(viaZ), "questions");

    struct Case {
        std::string a, b;
        bool same;
    };
    // Other spellings, links and a second drive letter all count as one file, while equal bytes do
    // not. A file that cannot be found is not the same as anything, itself included.
    const Case cases[] = {
        {at("G6Q.DAT"), at("G6Q.DAT"), true},
        {at("G6Q.DAT"), at("g6q.dat"), true},
        {at("G6Q.DAT"), "\\\\?\\" + at("G6Q.DAT"), true},
        {at("G6Q.DAT"), dir + "\\.\\sub\\..\\G6Q.DAT", true},
        {at("G6Q.DAT"), viaZ, true},
        {at("G6Q.DAT"), at("HARD.DAT"), true},
        {links + "\\real\\G6Q.DAT", links + "\\folder\\G6Q.DAT", true},
        {links + "\\real\\G6Q.DAT", links + "\\G6Q.DAT", true},
        {at("G6Q.DAT"), at("COPY.DAT"), false},  // equal bytes, another file
        {at("G6Q.DAT"), at("MISSING.DAT"), false},
        {at("MISSING.DAT"), at("MISSING.DAT"), false},
        {at("G6Q.DAT"), links + "\\real\\G6Q.DAT", false},
        {dir, dir, false},  // a folder is not a file
        {"G6Q.DAT", "G6Q.DAT", false},  // never against the current folder
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files.sameFile(c.a, c.b), c.same) << c.a << " | " << c.b;
        // Asked both ways round, because the answer must not depend on which path comes first.
        EXPECT_EQ(files.sameFile(c.b, c.a), c.same) << c.b << " | " << c.a;
    }

    // Held open by another program, even exclusively, it is still known.
    const HANDLE held = CreateFileW(longForm(at("G6Q.DAT")).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(files.sameFile(at("G6Q.DAT"), at("g6q.dat")));
    CloseHandle(held);
    DeleteFileW(longForm(links + "\\real\\G6Q.DAT").c_str());
}

TEST_F(FilesTest, SameFileWhereTheFileSystemGivesNoIdentityGoesByTheResolvedName) {
    const std::string links = hostLinks(L"JIMORU_SHM_LINKS");
    ASSERT_FALSE(links.empty()) << "JIMORU_SHM_LINKS is not set";
    const std::string real = links + "\\real\\";
    if (GetFileAttributesW(longForm(real).c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "the host has no /dev/shm";
    writeFile(real + "G6Q.DAT", "questions");
    writeFile(real + "OTHER.DAT", "questions");
    ASSERT_TRUE(CreateHardLinkW(longForm(real + "HARD.DAT").c_str(),
                                longForm(real + "G6Q.DAT").c_str(), nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    {
        // Access 0 is enough to ask for a file's information and does not require the right to
        // read its content.
        const HANDLE file = CreateFileW(longForm(real + "G6Q.DAT").c_str(), 0, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        GetFileInformationByHandle(file, &info);
        CloseHandle(file);
    }
    // The volume serial and the file index together identify a file. Where the serial is not 0,
    // the earlier test's rule would apply, and the hard link below would count as the same file.
    if (info.dwVolumeSerialNumber != 0)
        GTEST_SKIP() << "/dev/shm has a volume serial here, so this shows nothing";

    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {real + "G6Q.DAT", real + "g6q.dat", true},
        {real + "G6Q.DAT", links + "\\folder\\G6Q.DAT", true},
        {real + "G6Q.DAT", links + "\\G6Q.DAT", true},
        {real + "G6Q.DAT", real + "OTHER.DAT", false},
        // Two names of one file count as two here; a copy then replaces the one
        // name and the other goes, which loses nothing.
        {real + "G6Q.DAT", real + "HARD.DAT", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files.sameFile(c.a, c.b), c.same) << c.a << " | " << c.b;
        EXPECT_EQ(files.sameFile(c.b, c.a), c.same) << c.b << " | " << c.a;
    }
    // These files lie outside the test's folder, beyond the reach of TearDown.
    for (const char* name : {"G6Q.DAT", "OTHER.DAT", "HARD.DAT"})
        DeleteFileW(longForm(real + name).c_str());
}

TEST_F(FilesTest, MissingSourceIsFileNotFoundAndWritesNothing) {
    ASSERT_TRUE(CreateDirectoryW(toWide(at("G6JMR")).c_str(), nullptr));
    // Windows has separate codes for a missing file and a missing folder on the way to it. For a
    // source, both have to arrive as kFileNotFound.
    for (const std::string& source : {at("G6Q.DAT"), at("NoFolder\\G6Q.DAT")}) {
        const auto copied = files.copyFile(source, at("G6JMR\\G6Q.DAT"));
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error().number, platform::kFileNotFound) << source;
    }
    EXPECT_TRUE(namesIn(at("G6JMR")).empty());
}

TEST_F(FilesTest, FailedCopyIsNeverFileNotFoundAndLeavesTheTargetAsItWas) {
    writeFile(at("G6Q.DAT"), "new");
    ASSERT_TRUE(CreateDirectoryW(toWide(at("G6JMR")).c_str(), nullptr));
    writeFile(at("G6JMR\\G6Q.DAT"), "old");
    // Set after writing, because writeFile cannot open a read-only file again.
    ASSERT_TRUE(SetFileAttributesW(toWide(at("G6JMR\\G6Q.DAT")).c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateDirectoryW(toWide(at("G6JMR\\G6PIC.DAT")).c_str(), nullptr));
    writeFile(at("G6JMR\\G6PIC.DAT\\inside"), "kept");

    struct Case {
        std::string source;
        std::string target;
        DWORD system;
    };
    // Each row fails at a different point: reading the source, replacing the target, and reaching
    // the target's folder.
    const Case cases[] = {
        // A read-only target is replaced, but not by a source that fails to read.
        {"Z:\\proc\\version", at("G6JMR\\G6Q.DAT"), ERROR_READ_FAULT},
        {at("G6Q.DAT"), at("G6JMR\\G6PIC.DAT"), ERROR_ACCESS_DENIED},  // a folder
        {at("G6Q.DAT"), at("NoFolder\\G6Q.DAT"), ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const auto copied = files.copyFile(c.source, c.target);
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error().system, c.system);
        // kFileNotFound tells the caller that the source is missing. A missing target folder must
        // not look like that, although its system code is ERROR_PATH_NOT_FOUND.
        EXPECT_NE(copied.error().number, platform::kFileNotFound);
        EXPECT_EQ(
            copied.error().description.rfind("エラー " + std::to_string(copied.error().system), 0),
            0u)
            << copied.error().description;
    }
    EXPECT_EQ(readFile(at("G6JMR\\G6Q.DAT")), "old");
    EXPECT_TRUE(GetFileAttributesW(toWide(at("G6JMR\\G6Q.DAT")).c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(readFile(at("G6JMR\\G6PIC.DAT\\inside")), "kept");
    EXPECT_EQ(namesIn(at("G6JMR")), (std::set<std::string>{"G6PIC.DAT", "G6Q.DAT"}));
    // Neither a temporary file nor the missing NoFolder may have appeared beside the source.
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"G6JMR", "G6Q.DAT"}));
}

// A set once copied from a CD keeps the read-only attribute; Windows would
// refuse to replace it. The set's own file is replaced, nothing beside it touched.
TEST_F(FilesTest, AReadOnlyOlderFileIsReplaced) {
    writeFile(at("G6Q.DAT"), "new");
    ASSERT_TRUE(CreateDirectoryW(toWide(at("G6JMR")).c_str(), nullptr));
    for (const char* name : {"G6Q.DAT", "メモ.txt"}) {
        writeFile(at("G6JMR\\") + name, "old");
        ASSERT_TRUE(SetFileAttributesW(toWide(at("G6JMR\\") + name).c_str(),
                                       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    }
    const auto copied = files.copyFile(at("G6Q.DAT"), at("G6JMR\\G6Q.DAT"));
    ASSERT_TRUE(copied) << copied.error().description;
    EXPECT_EQ(readFile(at("G6JMR\\G6Q.DAT")), "new");
    // The new file does not take over the attribute of the one it replaces, so the next copy meets
    // an ordinary file.
    EXPECT_FALSE(GetFileAttributesW(toWide(at("G6JMR\\G6Q.DAT")).c_str()) &
                 FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(readFile(at("G6JMR\\メモ.txt")), "old");
    EXPECT_TRUE(GetFileAttributesW(toWide(at("G6JMR\\メモ.txt")).c_str()) &
                FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(namesIn(at("G6JMR")), (std::set<std::string>{"G6Q.DAT", "メモ.txt"}));
}

// A source that reads other than its size says is a fault of the reading, not
// of the writing: the host's /proc/version, through Wine's Z: drive, has a
// size of 0 and reads as text.
TEST_F(FilesTest, ASourceThatReadsOtherThanItsSizeIsAReadingFault) {
    ASSERT_TRUE(CreateDirectoryW(toWide(at("G6JMR")).c_str(), nullptr));
    writeFile(at("G6JMR\\G6Q.DAT"), "old");
    const auto copied = files.copyFile("Z:\\proc\\version", at("G6JMR\\G6Q.DAT"));
    ASSERT_FALSE(copied);
    // The code has to name the reading: a caller shown an error of writing would look for the
    // fault at the target.
    EXPECT_EQ(copied.error().system, static_cast<DWORD>(ERROR_READ_FAULT)) << copied.error().description;
    EXPECT_EQ(readFile(at("G6JMR\\G6Q.DAT")), "old");
    // What had been written before the fault was noticed is gone again, and the older file is
    // still the one in place.
    EXPECT_EQ(namesIn(at("G6JMR")), std::set<std::string>{"G6Q.DAT"});
}

TEST_F(FilesTest, DeleteOfAMissingFileIsFileNotFound) {
    for (const std::string& path : {at("G6Q.DAT"), at("NoFolder\\G6Q.DAT")}) {
        const auto deleted = files.deleteFile(path);
        ASSERT_FALSE(deleted);
        EXPECT_EQ(deleted.error().number, platform::kFileNotFound) << path;
    }
}

TEST_F(FilesTest, CreateFolderOfAnExistingFolderFailsHarmlessly) {
    ASSERT_TRUE(files.createFolder(at("G6JMR")));
    writeFile(at("G6JMR\\G6Q.DAT"), "kept");
    const auto again = files.createFolder(at("G6JMR"));
    ASSERT_FALSE(again);
    // The code lets a caller tell "already there" from a real failure and go on with the folder.
    EXPECT_EQ(again.error().system, static_cast<std::uint32_t>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(readFile(at("G6JMR\\G6Q.DAT")), "kept");
}

TEST_F(FilesTest, EveryOperationWorksPastMaxPathWithJapaneseNames) {
    std::string folder = dir;
    while (folder.size() < 2 * MAX_PATH) {
        // Each round adds one level to a folder that already exists, so createFolder never has to
        // make a missing parent.
        folder += "\\ジモルガ出題データの長い長いフォルダー名前";
        ASSERT_TRUE(files.createFolder(folder)) << folder.size();
    }
    const std::string source = folder + "\\小六用出題.DAT";
    const std::string target = folder + "\\G6Q.DAT";
    writeFile(source, "long");

    ASSERT_TRUE(files.copyFile(source, target));
    EXPECT_EQ(readFile(target), "long");
    // findFile gives the name alone, however deep the folder, and for the lower-case spelling
    // below it again gives the name as stored.
    EXPECT_EQ(files.findFile(target).value(), "G6Q.DAT");
    EXPECT_EQ(files.findFile(folder + "\\g6q.dat").value(), "G6Q.DAT");
    ASSERT_TRUE(files.deleteFile(target));
    // After the deletion the two operations differ on the same path: the search answers with an
    // empty name, while a second deletion is an error.
    EXPECT_EQ(files.findFile(target).value(), "");
    EXPECT_EQ(files.deleteFile(target).error().number, platform::kFileNotFound);
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"小六用出題.DAT"});
}

}  // namespace
