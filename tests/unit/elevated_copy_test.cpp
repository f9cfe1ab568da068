// The elevated copy on its own: what it accepts on its command line, and what
// it does with a folder it accepts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "setup/elevated_copy.h"
#include "setup_fixture.h"

namespace {

using testing_setup::logged;
using testing_setup::loggedStartingWith;

const setup::Edition kG6 = setup::editionForGrade(6).value();

TEST(ElevatedCopyRequest, AcceptsExactlyTheSwitchAndOneSetFolderOfItsOwnEdition) {
    const std::optional<std::string> none;  // not the elevated copy: the setup itself
    const std::string refused = "<refused>";
    const struct {
        const char* why;
        std::string arguments;  // after the program's name
        std::optional<std::string> expected;
    } cases[] = {
        {"no arguments", "", none},
        {"another switch", "/S", none},
        {"what the setup passes", R"(/ElevatedCopy "C:\Program Files (x86)\ジモルガ\G6JMR")",
         R"(C:\Program Files (x86)\ジモルガ\G6JMR)"},
        {"a final separator", R"(/ElevatedCopy C:\ジモルガ\G6JMR\)", R"(C:\ジモルガ\G6JMR\)"},
        {"any case", R"(/elevatedcopy c:\ジモルガ\g6jmr)", R"(c:\ジモルガ\g6jmr)"},
        {"a network folder", R"(/ElevatedCopy \\server\share\G6JMR)", R"(\\server\share\G6JMR)"},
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
         R"(C:\a b\G6JMR\)"},
        {"a quote that ends one argument and starts another",
         R"(/ElevatedCopy "C:\ジモルガ\G6JMR" "C:\x")", refused},
        {"the switch quoted", R"("/ElevatedCopy" C:\ジモルガ\G6JMR)", R"(C:\ジモルガ\G6JMR)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto request =
            setup::elevatedCopyRequest(R"("C:\セット アップ\G6SETUP.EXE" )" + c.arguments, kG6);
        if (!c.expected) {
            EXPECT_FALSE(request.has_value());
        } else if (*c.expected == refused) {
            ASSERT_TRUE(request.has_value());
            EXPECT_FALSE(request->setFolder.has_value()) << *request->setFolder;
        } else {
            ASSERT_TRUE(request.has_value());
            EXPECT_EQ(request->setFolder.value_or("<refused>"), *c.expected);
        }
    }

    // Each edition its own folder only.
    const auto g3 = setup::editionForGrade(3).value();
    EXPECT_TRUE(setup::isSetFolderOf(R"(C:\ジモルガ\G3JMR)", g3));
    EXPECT_FALSE(setup::isSetFolderOf(R"(C:\ジモルガ\G6JMR)", g3));
}

TEST(ElevatedCopyRequest, SplitsTheCommandLineAsTheSystemDoes) {
    // Windows' own examples of CommandLineToArgvW, and its program name rule.
    const struct {
        std::string line;
        std::vector<std::string> arguments;
    } cases[] = {
        {R"(p "abc" d e)", {"abc", "d", "e"}},
        {R"(p a\\\b d"e f"g h)", {R"(a\\\b)", "de fg", "h"}},
        {R"(p a\\\"b c d)", {R"(a\"b)", "c", "d"}},
        {R"(p a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}},
        // Unlike the C runtime's rule, a quote right after a closing one is
        // literal and leaves the quoting closed.
        {R"(p a"b"" c d)", {R"(ab")", "c", "d"}},
        {R"(p "" x)", {"", "x"}},
        {"p \t x  ", {"x"}},
        {R"("C:\a b\p.exe"x y)", {"x", "y"}},
        {R"(C:\a\"p q)", {"q"}},
        {"p", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(setup::commandLineArguments(c.line), c.arguments) << c.line;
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
        const std::string line = "G6SETUP.EXE " + setup::elevatedCopyArguments(folder);
        const std::vector<std::string> expected{"/ElevatedCopy", folder};
        EXPECT_EQ(setup::commandLineArguments(line), expected) << line;
    }
}

// The elevated copy's work, on a machine where the folder may be written.
void layOutSources(fake::FakePlatform& fake) {
    fake.folder = "D:\\配布";
    fake.files["D:\\配布\\G6Q.DAT"] = "questions";
    fake.files["D:\\配布\\G6PIC.DAT"] = "pictures";
}

TEST(ElevatedCopy, CopiesItsOwnTwoFilesAndDoesNothingElse) {
    fake::FakePlatform fake;
    layOutSources(fake);
    EXPECT_EQ(setup::runElevatedCopy(fake, kG6, "C:\\ジモルガ\\G6JMR"), setup::kBothCopied);
    EXPECT_EQ(fake.log, (std::vector<std::string>{
                            "mkdir C:\\ジモルガ\\G6JMR",
                            "copy D:\\配布\\G6Q.DAT -> C:\\ジモルガ\\G6JMR\\G6Q.DAT",
                            "copy D:\\配布\\G6PIC.DAT -> C:\\ジモルガ\\G6JMR\\G6PIC.DAT",
                        }));
    EXPECT_EQ(fake.files["C:\\ジモルガ\\G6JMR\\G6Q.DAT"], "questions");
    EXPECT_EQ(fake.files["C:\\ジモルガ\\G6JMR\\G6PIC.DAT"], "pictures");
    EXPECT_TRUE(fake.files.count("D:\\配布\\G6Q.DAT"));  // nothing deleted
    EXPECT_TRUE(fake.settings.empty());

    // The same folder with its final separator, and one that is there already.
    fake.log.clear();
    EXPECT_EQ(setup::runElevatedCopy(fake, kG6, "C:\\ジモルガ\\G6JMR\\"), setup::kBothCopied);
    EXPECT_EQ(fake.log.front(), "mkdir C:\\ジモルガ\\G6JMR");
    EXPECT_TRUE(logged(fake, "copy D:\\配布\\G6PIC.DAT -> C:\\ジモルガ\\G6JMR\\G6PIC.DAT"));
}

TEST(ElevatedCopy, SaysWhichFileFailedAndHow) {
    const struct {
        const char* why;
        std::string missingSource;
        std::string failingTarget;
        int expected;
    } cases[] = {
        {"question missing", "D:\\配布\\G6Q.DAT", "", setup::kElevatedQuestionMissing},
        {"picture missing", "D:\\配布\\G6PIC.DAT", "", setup::kElevatedPictureMissing},
        {"question not copied", "", "C:\\ジモルガ\\G6JMR\\G6Q.DAT",
         setup::kElevatedQuestionNotCopied},
        {"picture not copied", "", "C:\\ジモルガ\\G6JMR\\G6PIC.DAT",
         setup::kElevatedPictureNotCopied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fake::FakePlatform fake;
        layOutSources(fake);
        fake.files.erase(c.missingSource);
        if (!c.failingTarget.empty()) fake.failingCopies[c.failingTarget] = fake::FakePlatform::error();

        EXPECT_EQ(setup::runElevatedCopy(fake, kG6, "C:\\ジモルガ\\G6JMR"), c.expected);
        // The question file first; the picture file not tried after it failed.
        const bool questionFailed = c.expected == setup::kElevatedQuestionMissing ||
                                    c.expected == setup::kElevatedQuestionNotCopied;
        EXPECT_EQ(loggedStartingWith(fake, "copy D:\\配布\\G6PIC.DAT -> "), !questionFailed);
        EXPECT_FALSE(loggedStartingWith(fake, "delete "));
    }
}

TEST(ElevatedCopy, LeavesASourceThatIsItsOwnTargetInPlace) {
    fake::FakePlatform fake;
    fake.folder = "C:\\ジモルガ\\G6JMR";
    fake.files["C:\\ジモルガ\\G6JMR\\G6Q.DAT"] = "questions";
    fake.files["C:\\ジモルガ\\G6JMR\\G6PIC.DAT"] = "pictures";
    EXPECT_EQ(setup::runElevatedCopy(fake, kG6, "C:\\ジモルガ\\G6JMR"), setup::kBothCopied);
    EXPECT_FALSE(loggedStartingWith(fake, "copy "));
}

}  // namespace
