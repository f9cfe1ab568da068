// The elevated copy on its own: what it accepts on its command line, and what
// it does with a folder it accepts.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "setup/command_line.h"
#include "setup/elevated_copy.h"
#include "setup_fixture.h"

namespace {

using testing_setup::logged;
using testing_setup::loggedStartingWith;

// The edition that the tests below run as, which makes G3JMR another edition's folder to them.
const setup::Edition kG6 = setup::editionForGrade(6).value();

// A request has three possible results: none at all when the switch does not come first, a request
// without an order when the switch is there but the rest is refused, and a request with an order
// when everything is accepted.
TEST(ElevatedCopyRequest, AcceptsExactlyTheSwitchAndOneLocalSetFolderOfItsOwnEdition) {
    const std::optional<std::string> none;  // not the elevated copy: the setup itself
    // Marks a row whose request must exist without an order. It cannot be mistaken for an expected
    // folder, as Windows allows no angle brackets in names.
    const std::string refused = "<refused>";
    // Added to every row, so a refusal comes from what stands before it and not from absent
    // numbers. It also shows what an escaped closing quote does: in "C:\a b\G6JMR\" the last quote
    // becomes part of the text, the quoting stays open and the three numbers are swallowed into
    // the folder's argument.
    const std::string kIds = " 4242 256 257";  // what the setup adds: its id and two handles
    const struct {
        const char* why;
        std::string arguments;  // after the program's name
        std::optional<std::string> expected;
    } cases[] = {
        {"another switch", "/S", none},
        {"what the setup passes", R"(/ElevatedCopy "C:\Program Files (x86)\ジモルガ\G6JMR")",
         R"(C:\Program Files (x86)\ジモルガ\G6JMR)"},
        {"a final separator", R"(/ElevatedCopy C:\ジモルガ\G6JMR\)", R"(C:\ジモルガ\G6JMR)"},
        {"any case", R"(/elevatedcopy c:\ジモルガ\g6jmr)", R"(c:\ジモルガ\g6jmr)"},
        {"a network folder", R"(/ElevatedCopy \\server\share\G6JMR)", refused},
        {"no folder", "/ElevatedCopy", refused},
        {"relative", "/ElevatedCopy G6JMR", refused},
        {"relative, up", R"(/ElevatedCopy ..\ジモルガ\G6JMR)", refused},
        {"relative to the drive", R"(/ElevatedCopy \ジモルガ\G6JMR)", refused},
        {"relative to the drive's folder", R"(/ElevatedCopy C:G6JMR)", refused},
        {"dots inside", R"(/ElevatedCopy C:\ジモルガ\..\G6JMR)", refused},
        {"a doubled separator", R"(/ElevatedCopy C:\ジモルガ\\G6JMR)", refused},
        {"forward slashes", R"(/ElevatedCopy C:/ジモルガ/G6JMR)", refused},
        {"a device path", R"(/ElevatedCopy \\?\C:\ジモルガ\G6JMR)", refused},
        {"a device", R"(/ElevatedCopy \\.\C:\G6JMR)", refused},
        {"no share", R"(/ElevatedCopy \\server\G6JMR)", refused},
        {"the drive's root", R"(/ElevatedCopy C:\)", refused},
        {"another name", R"(/ElevatedCopy C:\ジモルガ\G6JMRX)", refused},
        {"a name that the system would cut", R"(/ElevatedCopy C:\ジモルガ\G6JMR.)", refused},
        {"full-width letters", R"(/ElevatedCopy C:\ジモルガ\Ｇ６ＪＭＲ)", refused},
        {"a stream of the folder", R"(/ElevatedCopy C:\ジモルガ\G6JMR:x)", refused},
        {"another edition's folder", R"(/ElevatedCopy C:\ジモルガ\G3JMR)", refused},
        {"a file in the set folder", R"(/ElevatedCopy C:\ジモルガ\G6JMR\G6Q.DAT)", refused},
        {"a system file", R"(/ElevatedCopy C:\Windows\System32\evil.dll)", refused},
        {"an extra argument", R"(/ElevatedCopy C:\ジモルガ\G6JMR extra)", refused},
        {"another switch after", R"(/ElevatedCopy C:\ジモルガ\G6JMR /S)", refused},
        {"another switch before", R"(/S /ElevatedCopy C:\ジモルガ\G6JMR)", refused},
        {"twice", R"(/ElevatedCopy C:\ジモルガ\G6JMR /ElevatedCopy C:\ジモルガ\G6JMR)", refused},
        {"a space, unquoted", R"(/ElevatedCopy C:\Program Files\G6JMR)", refused},
        // Quoting, as CommandLineToArgvW reads it.
        {"quotes inside an argument", R"(/ElevatedCopy C:\ジモ"ルガ\G6"JMR)", R"(C:\ジモルガ\G6JMR)"},
        {"an escaped closing quote", R"(/ElevatedCopy "C:\a b\G6JMR\")", refused},
        {"the separator doubled before the quote", R"(/ElevatedCopy "C:\a b\G6JMR\\")",
         R"(C:\a b\G6JMR)"},
        {"a quote that ends one argument and starts another",
         R"(/ElevatedCopy "C:\ジモルガ\G6JMR" "C:\x")", refused},
        {"the switch quoted", R"("/ElevatedCopy" C:\ジモルガ\G6JMR)", R"(C:\ジモルガ\G6JMR)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto request =
            setup::elevatedCopyRequest(c.arguments + kIds, kG6);
        if (!c.expected) {
            EXPECT_FALSE(request.has_value());
        } else if (*c.expected == refused) {
            ASSERT_TRUE(request.has_value());
            // The folder is read only when the check fails, which is just when there is an order
            // to read it from.
            EXPECT_FALSE(request->order.has_value()) << request->order->setFolder;
        } else {
            ASSERT_TRUE(request.has_value());
            // Both levels are asserted before the order is read, since reading an empty optional
            // would be undefined.
            ASSERT_TRUE(request->order.has_value());
            EXPECT_EQ(request->order->setFolder, *c.expected);
            EXPECT_EQ(request->order->parent, 4242u);
            EXPECT_EQ(request->order->question, 256u);
            EXPECT_EQ(request->order->picture, 257u);
        }
    }

    // Each edition its own folder only.
    const auto g3 = setup::editionForGrade(3).value();
    // The same form of path is accepted or refused by the edition it is checked against, not by
    // looking like some set folder.
    EXPECT_TRUE(setup::isSetFolderOf(R"(C:\ジモルガ\G3JMR)", g3));
    EXPECT_FALSE(setup::isSetFolderOf(R"(C:\ジモルガ\G6JMR)", g3));
}

TEST(ElevatedCopyRequest, TakesTheSetupsIdAndHandlesAsPlainNumbers) {
    // The trailing space separates the folder from the numbers; with the empty row, only the
    // switch and the folder remain.
    const std::string folder = R"(/ElevatedCopy C:\ジモルガ\G6JMR )";
    const struct {
        std::string numbers;
        // Whether an order comes back. The id must be from 1 to 4294967295 (2^32 - 1), and the
        // handles may go up to the same limit. One handle may be 0, but not both. Signs, leading
        // zeros, hexadecimal and a wrong count of numbers are refused.
        bool accepted;
    } cases[] = {
        {"4242 256 257", true},
        {"4242 0 257", true},  // the question file not handed over
        {"4242 256 0", true},
        {"4294967295 4294967295 1", true},
        {"4242 0 0", false},  // nothing to copy
        {"0 256 257", false},
        {"4294967296 256 257", false},
        // A handle or id past 32 bits, never cut to its low bits (24).
        {"4294967320 256 257", false},
        {"4242 4294967320 257", false},
        {"4242 256 4294967320", false},
        {"4242 18446744073709551615 257", false},
        {"4242 0256 257", false},
        {"4242 -1 257", false},
        {"4242 +1 257", false},
        {"4242 0x100 257", false},
        {"4242 256", false},
        {"4242 256 257 258", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numbers);
        const auto request = setup::elevatedCopyRequest(folder + c.numbers, kG6);
        // The switch is present in every row, so even refused numbers must give a request.
        // Otherwise the process would be taken for the setup itself.
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->order.has_value(), c.accepted);
    }
    // Without any arguments this is an ordinary start of the setup, not a refused elevated copy.
    EXPECT_FALSE(setup::elevatedCopyRequest("", kG6).has_value());

    // What the setup passes reads back as it was.
    const setup::ElevatedCopyOrder order{R"(C:\a b\G6JMR)", 77, 0, 0xFFFFFFFF};
    // The folder has a space, so it survives only if it is quoted on the way out and unquoted on
    // the way in. The question handle is passed as 5 in place of the 0 in the order above, and the
    // picture handle is the largest one accepted.
    const auto read = setup::elevatedCopyRequest(
        setup::elevatedCopyArguments(
            setup::ElevatedCopyOrder{order.setFolder, order.parent, 5, order.picture}),
        kG6);
    ASSERT_TRUE(read && read->order);
    EXPECT_EQ(read->order->setFolder, order.setFolder);
    EXPECT_EQ(read->order->parent, 77u);
    EXPECT_EQ(read->order->question, 5u);
    EXPECT_EQ(read->order->picture, 0xFFFFFFFFu);
}

TEST(ElevatedCopyRequest, SplitsTheArgumentsAsTheSystemDoes) {
    // Windows' own examples of CommandLineToArgvW; its program name rule is
    // the Win32 layer's (afterProgramName), tested against the system there.
    const struct {
        // Backslashes count as escapes only in front of a quote. Three before a quote give one
        // backslash and a literal quote; four give two backslashes and a quote that opens quoting,
        // so the space after b stays inside the argument. The three in a\\\b have no quote after
        // them and are kept as they are.
        std::string line;
        // An empty pair of quotes is still an argument, while blanks around arguments add none and
        // an empty line gives an empty list.
        std::vector<std::string> arguments;
    } cases[] = {
        {R"("abc" d e)", {"abc", "d", "e"}},
        {R"(a\\\b d"e f"g h)", {R"(a\\\b)", "de fg", "h"}},
        {R"(a\\\"b c d)", {R"(a\"b)", "c", "d"}},
        {R"(a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}},
        // Unlike the C runtime's rule, a quote right after a closing one is
        // literal and leaves the quoting closed.
        {R"(a"b"" c d)", {R"(ab")", "c", "d"}},
        {R"("" x)", {"", "x"}},
        {"\t x  ", {"x"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(setup::splitArguments(c.line), c.arguments) << c.line;
}

TEST(ElevatedCopyRequest, ReadsBackEveryFolderTheSetupPasses) {
    for (const std::string folder : {
             R"(C:\Program Files (x86)\ジモルガ\G6JMR)",
             R"(C:\a "quoted" name\G6JMR)",
             R"(C:\trailing\)",
             R"(C:\trailing\\)",
             R"(C:\a\"b\\"c\)",
             "with\ttab",
             "",
         }) {
        const std::string line =
            setup::elevatedCopyArguments(setup::ElevatedCopyOrder{folder, 1, 2, 3});
        const std::vector<std::string> expected{"/ElevatedCopy", folder, "1", "2", "3"};
        EXPECT_EQ(setup::splitArguments(line), expected) << line;
    }
}

// The elevated copy's work against a recording stand-in of what it may do.
struct FakeElevatedSystem final : platform::ElevatedCopySystem {
    // The steps in the order they were called, including one that then failed.
    std::vector<std::string> log;
    std::map<std::string, platform::Error> failing;  // by step: "parent", "folder", a file's name

    // Logs first and fails afterwards, so a failing step still counts in the log. The key is
    // separate from the logged text so that a test can make a step fail without spelling out its
    // id, handle or folder.
    platform::Status step(const std::string& what, const std::string& key) {
        log.push_back(what);
        if (auto f = failing.find(key); f != failing.end()) return std::unexpected(f->second);
        return {};
    }
    platform::Status adoptParent(std::uint32_t id) override {
        return step("parent " + std::to_string(id), "parent");
    }
    platform::Status openSetFolder(const std::string& folder, const std::string& gameExe) override {
        return step("folder " + folder + " beside " + gameExe, "folder");
    }
    // The file's name is the key here, which lets a test fail one of the two copies and leave the
    // other alone.
    platform::Status copyFromParent(std::uint64_t handle, const std::string& name) override {
        return step("copy " + std::to_string(handle) + " " + name, name);
    }
};

// The whole log is compared, so the order is part of the contract: parent first, then the folder,
// then the question file before the picture file. Copying any earlier would write to a folder not
// yet checked.
TEST(ElevatedCopy, ChecksItsParentAndFolderBeforeItCopiesThroughTheParentsHandles) {
    const setup::ElevatedCopyOrder order{"C:\\ジモルガ\\G6JMR", 4242, 256, 257};
    FakeElevatedSystem system;
    EXPECT_EQ(setup::runElevatedCopy(system, kG6, order), setup::kBothCopied);
    EXPECT_EQ(system.log, (std::vector<std::string>{
                              "parent 4242",
                              "folder C:\\ジモルガ\\G6JMR beside JIMORU.EXE",
                              "copy 256 G6Q.DAT",
                              "copy 257 G6PIC.DAT",
                          }));

    // A file not handed over (its source is its own target, or the setup
    // copied it itself) is not touched.
    FakeElevatedSystem pictureOnly;
    // A question handle of 0 means there is nothing to copy for that file. The run still ends as
    // if both were copied, and the log holds three steps: parent, folder and the picture's copy.
    EXPECT_EQ(setup::runElevatedCopy(pictureOnly, kG6, {order.setFolder, 4242, 0, 257}),
              setup::kBothCopied);
    EXPECT_EQ(pictureOnly.log.back(), "copy 257 G6PIC.DAT");
    EXPECT_EQ(pictureOnly.log.size(), 3u);
}

TEST(ElevatedCopy, RefusesAStrangeParentOrFolderAndSaysWhichFileFailed) {
    const struct {
        const char* failing;
        int expected;
        // Includes the failing step and shows that nothing follows it. When G6Q.DAT fails, the log
        // holds parent, folder and that copy, so the picture file is never tried.
        size_t steps;  // taken before it ended
    } cases[] = {
        {"parent", setup::kElevatedCopyRefused, 1},
        {"folder", setup::kElevatedCopyRefused, 2},
        {"G6Q.DAT", setup::kElevatedQuestionNotCopied, 3},
        {"G6PIC.DAT", setup::kElevatedPictureNotCopied, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        FakeElevatedSystem system;
        // Keyed by the step's short name, so just that one step fails.
        system.failing[c.failing] = fake::FakePlatform::error();
        EXPECT_EQ(setup::runElevatedCopy(system, kG6, {"C:\\ジモルガ\\G6JMR", 4242, 256, 257}),
                  c.expected);
        EXPECT_EQ(system.log.size(), c.steps);
    }
}

// One end of the process is read twice, once for each file. Any code that is not known to report a
// copy counts as not copied, so a crash or an unexpected number is never taken for success.
TEST(ElevatedCopyOutcome, MapsEveryEndToWhatBecameOfEachFile) {
    using setup::CopyOutcome;
    const platform::Error declined{0, 1223, "エラー 1223"};
    // Told apart from a declined prompt by its first value. It alone gives AdministratorNeeded; a
    // declined prompt gives NotCopied, like any other failed copy.
    const platform::Error notAsked{platform::kElevationNotAsked, 0, "/S"};
    const struct {
        const char* why;
        // Either the exit code of the elevated process or the error that stood in the way of one.
        // The crash code 0xC0000005 does not fit a positive int and arrives as -1073741819.
        platform::Result<int> end;
        CopyOutcome question;
        // Differs from the question's outcome in one row only, code 21: the question file is
        // copied first, so a failed picture means that the question file was already done. Code 20
        // ends the run before the picture is tried, so neither counts as copied.
        CopyOutcome picture;
    } cases[] = {
        {"both copied", 0, CopyOutcome::Copied, CopyOutcome::Copied},
        {"question not copied", 20, CopyOutcome::NotCopied, CopyOutcome::NotCopied},
        {"picture not copied", 21, CopyOutcome::Copied, CopyOutcome::NotCopied},
        {"refused", 22, CopyOutcome::NotCopied, CopyOutcome::NotCopied},
        {"an older copy's missing question file", 23, CopyOutcome::NotCopied,
         CopyOutcome::NotCopied},
        {"an older copy's missing picture file", 24, CopyOutcome::NotCopied,
         CopyOutcome::NotCopied},
        {"a crash", static_cast<int>(0xC0000005u), CopyOutcome::NotCopied, CopyOutcome::NotCopied},
        {"the setup's own codes", 1, CopyOutcome::NotCopied, CopyOutcome::NotCopied},
        {"a negative code", -1, CopyOutcome::NotCopied, CopyOutcome::NotCopied},
        {"declined", std::unexpected(declined), CopyOutcome::NotCopied, CopyOutcome::NotCopied},
        {"not asked (/S)", std::unexpected(notAsked), CopyOutcome::AdministratorNeeded,
         CopyOutcome::AdministratorNeeded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The second argument chooses the file: true asks about the question file, false about the
        // picture file.
        EXPECT_EQ(setup::elevatedCopyOutcome(c.end, true), c.question);
        EXPECT_EQ(setup::elevatedCopyOutcome(c.end, false), c.picture);
    }
}

}  // namespace
