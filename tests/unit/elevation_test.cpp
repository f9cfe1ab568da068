// The setup in a game folder this user may not write: the copies go to the
// elevated copy, and the setup goes on from how it ended.
#include <gtest/gtest.h>

#include <optional>

#include "setup/elevated_copy.h"
#include "setup/exit_codes.h"
#include "launch/launch.h"
#include "setup_fixture.h"

namespace {

using platform::MessageStyle;
using namespace testing_setup;

const std::string kSetFolder = "C:\\ジモルガ\\G6JMR";
// The setup's id and its handles of the two sources, as the fake numbers them.
const std::string kElevate = "elevate /ElevatedCopy \"C:\\ジモルガ\\G6JMR\" 4242 256 257";


// How this user is refused the set's folder.
enum class Refusal { Folder, FirstTemporaryFile };

void refuse(fake::FakePlatform& fake, Refusal refusal) {
    if (refusal == Refusal::Folder) {
        fake.failingFolders[kSetFolder] = fake::FakePlatform::permissionDenied();
        // Without the folder, the copies find no place for their file.
        for (const std::string& target : {kTargetQ, kTargetPic})
            fake.failingCopies[target] = fake::FakePlatform::error("エラー 3: 指定されたパスが見つかりません。");
    } else {
        fake.folders.insert(kSetFolder);
        for (const std::string& target : {kTargetQ, kTargetPic})
            fake.failingCopies[target] = fake::FakePlatform::permissionDenied();
    }
}

// What the elevated copy may do, on the fake: the setup's held files are
// what its handles read.
struct ElevatedOnFake final : platform::ElevatedCopySystem {
    explicit ElevatedOnFake(fake::FakePlatform& on) : fake(on) {}
    platform::Status adoptParent(std::uint32_t id) override {
        if (id != fake.ownProcessId) return std::unexpected(fake::FakePlatform::error());
        return {};
    }
    platform::Status openSetFolder(const std::string& path, const std::string&) override {
        folder = path;
        fake.folders.insert(path);
        return {};
    }
    platform::Status copyFromParent(std::uint64_t handle, const std::string& name) override {
        const auto held = fake.held.find(handle);
        if (held == fake.held.end()) return std::unexpected(fake::FakePlatform::error());
        const auto copied = fake.copyFile(held->second, folder + "\\" + name);
        if (!copied) return std::unexpected(copied.error());
        return {};
    }
    fake::FakePlatform& fake;
    std::string folder;
};

// The elevated process as it really runs: its own command line read and
// checked, then its copies with the rights this user lacks.
void allowElevation(fake::FakePlatform& fake) {
    fake.elevated = [&fake](const std::string& arguments) -> platform::Result<int> {
        const auto edition = setup::editionForGrade(6).value();
        const auto request = setup::elevatedCopyRequest(arguments, edition);
        if (!request || !request->order) return setup::kElevatedCopyRefused;
        fake.failingFolders.clear();
        fake.failingCopies.clear();
        ElevatedOnFake system(fake);
        return setup::runElevatedCopy(system, edition, *request->order);
    };
}

TEST(ElevatedInstall, HandsBothCopiesToOneElevatedCopyAndGoesOnAsAfterItsOwn) {
    for (const Refusal refusal : {Refusal::Folder, Refusal::FirstTemporaryFile}) {
        SCOPED_TRACE(refusal == Refusal::Folder ? "folder" : "temporary file");
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        refuse(fake, refusal);
        allowElevation(fake);

        ASSERT_EQ(runSetup(fake), setup::kCompleted);
        EXPECT_EQ(std::count(fake.log.begin(), fake.log.end(), kElevate), 1);
        EXPECT_TRUE(inOrder(fake.log, {
            "mkdir " + kSetFolder,
            "copy " + kSourceQ + " -> " + kTargetQ,  // refused
            // Read through the held handles while the elevated copy reads them.
            "digest " + kSourceQ,
            "digest " + kSourcePic,
            "pointer Form1 hourglass",
            kElevate,
            "copy " + kSourceQ + " -> " + kTargetQ,  // the elevated copy's
            "copy " + kSourcePic + " -> " + kTargetPic,
            "read back " + kTargetQ,
            "read back " + kTargetPic,
            "save JIMORU\\G6JMR\\RecPlayerNum=0",
            "flush JIMORU",
            "save JIMORU\\SYSTEM\\G6SET=1",
            "flush JIMORU",
            "delete " + kSourceQ,
            "delete " + kSourcePic,
            "modal Form2",
            "pointer Form1 default",  // the hourglass lasts until the work is done
            "box セットアップ完了",
            "end 0",
        })) << testing::PrintToString(fake.log);
        EXPECT_EQ(fake.files[kTargetQ], "questions");
        EXPECT_EQ(fake.files[kTargetPic], "pictures");
        EXPECT_EQ(setting(fake, "SYSTEM", "G6SET"), "1");
        EXPECT_EQ(setting(fake, "G6JMR", "LevelNum"), "17");
    }

    // Refused only the picture file's: the question file is the setup's own
    // copy, and only the picture file is handed over.
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    fake.failingCopies[kTargetPic] = fake::FakePlatform::permissionDenied();
    allowElevation(fake);
    ASSERT_EQ(runSetup(fake), setup::kCompleted);
    EXPECT_TRUE(logged(fake, "elevate /ElevatedCopy \"C:\\ジモルガ\\G6JMR\" 4242 0 257"));
    EXPECT_TRUE(logged(fake, "delete " + kSourcePic));
    EXPECT_EQ(fake.files[kTargetPic], "pictures");
}

// The prompt comes to the front owned by the title window, also where the
// windows are decorated for a log: the elevation is handed the window
// underneath, not the log's own around it.
TEST(ElevatedInstall, TheTitleWindowOwnsThePrompt) {
    for (const char* arguments : {"", "/LOG=D:\\l.log"}) {
        SCOPED_TRACE(arguments);
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        refuse(fake, Refusal::Folder);
        allowElevation(fake);
        const setup::Launch launch{fake.platform(), fake, fake, "1.0.0.0"};
        EXPECT_EQ(setup::launch(launch, setup::editionForGrade(6).value(),
                                setup::runMode(arguments, true), true),
                  setup::kCompleted);
        EXPECT_EQ(fake.elevationOwners, std::vector<std::string>{"Form1"});
    }
}

TEST(ElevatedInstall, EndsAsTheNormalPathWouldForEachEndOfTheElevatedCopy) {
    const platform::Error declined{0, 1223, "エラー 1223: この操作はユーザーによって取り消されました。"};
    const platform::Error notStarted{0, 2, "エラー 2: 指定されたファイルが見つかりません。"};
    const struct {
        const char* why;
        platform::Result<int> end;
        int exitCode;
        const char* title;
        std::string text;
    } cases[] = {
        {"question not copied", setup::kElevatedQuestionNotCopied, setup::kQuestionFileNotCopied,
         "警告：出題ファイルコピー不可", kQuestionNotCopied},
        {"picture not copied", setup::kElevatedPictureNotCopied, setup::kPictureFileNotCopied,
         "警告：出題ファイルコピー不可", kPictureNotCopied},
        // What an older elevated copy said of a missing source: the setup
        // found both before it asked.
        {"an older copy's code", 23, setup::kQuestionFileNotCopied,
         "警告：出題ファイルコピー不可", kQuestionNotCopied},
        // Ended from outside, as a kill under Wine ends it: no proof of a copy.
        {"ended with 0, nothing copied", 0, setup::kQuestionFileNotCopied,
         "警告：出題ファイルコピー不可", kQuestionNotCopied},
        {"arguments refused", setup::kElevatedCopyRefused, setup::kQuestionFileNotCopied,
         "警告：出題ファイルコピー不可", kQuestionNotCopied},
        {"ended otherwise", static_cast<int>(0xC0000005u), setup::kQuestionFileNotCopied,
         "警告：出題ファイルコピー不可", kQuestionNotCopied},
        {"prompt declined", std::unexpected(declined), setup::kQuestionFileNotCopied,
         "警告：出題ファイルコピー不可", kQuestionNotCopied},
        {"not started", std::unexpected(notStarted), setup::kQuestionFileNotCopied,
         "警告：出題ファイルコピー不可", kQuestionNotCopied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        refuse(fake, Refusal::Folder);
        fake.elevated = [&c](const std::string&) { return c.end; };

        EXPECT_EQ(runSetup(fake), c.exitCode);
        EXPECT_EQ(std::count(fake.log.begin(), fake.log.end(), kElevate), 1);
        ASSERT_EQ(fake.boxes.size(), 2u);
        EXPECT_EQ(fake.boxes.back().title, c.title);
        EXPECT_EQ(fake.boxes.back().text, c.text);
        EXPECT_EQ(fake.boxes.back().style, MessageStyle::CriticalOk);
        // The sources untouched, nothing saved.
        EXPECT_FALSE(loggedStartingWith(fake, "delete "));
        EXPECT_FALSE(loggedStartingWith(fake, "save "));
        EXPECT_EQ(fake.files[kSourceQ], "questions");
        EXPECT_EQ(fake.files[kSourcePic], "pictures");
        EXPECT_EQ(fake.log.back(), "end " + std::to_string(c.exitCode));
    }
}

TEST(ElevatedInstall, AsksForNoRightsThatWouldNotHelp) {
    // A missing source is found before anything is written.
    fake::FakePlatform missing;
    arrangeRegisteredGame(missing);
    refuse(missing, Refusal::Folder);
    missing.files.erase(kSourceQ);
    EXPECT_EQ(runSetup(missing), setup::kQuestionFileMissing);
    EXPECT_FALSE(logged(missing, "elevate "));

    // Any other failure in a folder this user may write is the copy's own:
    // the fake has no elevated run arranged, so asking for one would throw.
    fake::FakePlatform other;
    arrangeRegisteredGame(other);
    other.failingCopies[kTargetQ] = fake::FakePlatform::error("エラー 32: プロセスはファイルにアクセスできません。");
    EXPECT_EQ(runSetup(other), setup::kQuestionFileNotCopied);
    EXPECT_FALSE(logged(other, "elevate "));

    // A folder that fails for another reason than this user's rights.
    fake::FakePlatform folder;
    arrangeRegisteredGame(folder);
    folder.failingFolders[kSetFolder] = fake::FakePlatform::error("エラー 3: 指定されたパスが見つかりません。");
    folder.failingCopies[kTargetQ] = fake::FakePlatform::error("エラー 3: 指定されたパスが見つかりません。");
    EXPECT_EQ(runSetup(folder), setup::kQuestionFileNotCopied);
    EXPECT_FALSE(logged(folder, "elevate "));
}

TEST(ElevatedInstall, ProvesEveryCopyEqualBeforeAnythingDependsOnIt) {
    // The setup's own copy and the elevated one alike: a copy reported done
    // whose target differs, is short or is not there is a failed copy.
    const struct {
        const char* why;
        bool elevated;
        std::string target;
        std::optional<std::string> leaves;  // none: the target is gone
        int exitCode;
    } cases[] = {
        {"own copy, question differs", false, kTargetQ, "questionz", setup::kQuestionFileNotCopied},
        {"own copy, picture short", false, kTargetPic, "pict", setup::kPictureFileNotCopied},
        {"elevated, question short", true, kTargetQ, "quest", setup::kQuestionFileNotCopied},
        {"elevated, picture differs", true, kTargetPic, "pictureZ", setup::kPictureFileNotCopied},
        {"elevated, picture missing", true, kTargetPic, std::nullopt, setup::kPictureFileNotCopied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        if (c.elevated) {
            refuse(fake, Refusal::FirstTemporaryFile);
            allowElevation(fake);
        }
        if (c.leaves) {
            fake.copiedAs[c.target] = *c.leaves;
        } else {
            // Ended from outside before its second copy, with 0 all the same.
            auto elevated = fake.elevated;
            fake.elevated = [&fake, elevated](const std::string& arguments) {
                const auto end = elevated(arguments);
                fake.files.erase(kTargetPic);
                return end;
            };
        }

        EXPECT_EQ(runSetup(fake), c.exitCode);
        EXPECT_EQ(fake.boxes.back().title, "警告：出題ファイルコピー不可");
        EXPECT_FALSE(loggedStartingWith(fake, "save "));
        EXPECT_FALSE(loggedStartingWith(fake, "delete "));
        EXPECT_EQ(fake.files[kSourceQ], "questions");
        EXPECT_EQ(fake.files[kSourcePic], "pictures");
    }

    // A read-back that fails proves nothing either, nor a source this setup
    // could not read to its digest while the elevated copy read it.
    for (const bool elevated : {false, true}) {
        SCOPED_TRACE(elevated ? "digest fails" : "read-back fails");
        fake::FakePlatform unreadable;
        arrangeRegisteredGame(unreadable);
        if (elevated) {
            refuse(unreadable, Refusal::FirstTemporaryFile);
            allowElevation(unreadable);
            unreadable.failingDigests[kSourceQ] = fake::FakePlatform::error();
        } else {
            unreadable.failingReadBacks[kTargetQ] = fake::FakePlatform::error();
        }
        EXPECT_EQ(runSetup(unreadable), setup::kQuestionFileNotCopied);
        EXPECT_FALSE(loggedStartingWith(unreadable, "save "));
        EXPECT_FALSE(loggedStartingWith(unreadable, "delete "));
    }
}

TEST(ElevatedInstall, HandsOverTheNormalFolderAndTheSourcesThisUserOpened) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    fake.settings["JIMORU\\SYSTEM\\ExePath"] = "C:/ジモルガ/";
    fake.lookups["C:/ジモルガ/JIMORU.EXE"] = std::string("JIMORU.EXE");
    fake.normalFolders["C:/ジモルガ/G6JMR"] = kSetFolder;
    fake.failingCopies[kTargetQ] = fake::FakePlatform::permissionDenied();
    std::string handedOver;
    fake.elevated = [&](const std::string& arguments) -> platform::Result<int> {
        handedOver = arguments;
        // Both held while it runs.
        EXPECT_EQ(fake.held.size(), 2u);
        return setup::kElevatedCopyRefused;
    };
    EXPECT_EQ(runSetup(fake), setup::kQuestionFileNotCopied);
    EXPECT_EQ("elevate " + handedOver, kElevate);
    EXPECT_TRUE(fake.held.empty());
}

TEST(ElevatedInstall, AsksForNoRightsForASourceThisUserCannotRead) {
    for (const std::string& source : {kSourceQ, kSourcePic}) {
        SCOPED_TRACE(source);
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        refuse(fake, Refusal::Folder);
        fake.failingHolds[source] = fake::FakePlatform::error();
        EXPECT_EQ(runSetup(fake), source == kSourceQ ? setup::kQuestionFileNotCopied
                                                     : setup::kPictureFileNotCopied);
        EXPECT_FALSE(loggedStartingWith(fake, "elevate "));
        EXPECT_EQ(fake.files[kSourceQ], "questions");
    }
}

TEST(ElevatedInstall, SilentAsksForNoRightsAndEndsWithItsOwnCodeTouchingNothing) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    refuse(fake, Refusal::Folder);
    const auto filesBefore = fake.files;
    setup::Launch launch{fake.platform(), fake, fake, "1.0.0.0"};
    EXPECT_EQ(setup::launch(launch, setup::editionForGrade(6).value(),
                            setup::runMode("/S /LOG=D:\\l.log", true), true),
              setup::kAdministratorNeeded);
    EXPECT_FALSE(loggedStartingWith(fake, "elevate "));
    EXPECT_FALSE(loggedStartingWith(fake, "save "));
    EXPECT_EQ(fake.files, filesBefore);
    const auto& lines = fake.logFiles["D:\\l.log"];
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "ジモルガのフォルダーに書き込むには管理者権限が必要です。/S のため確認画面を出さず、"
              "何も変更せずに終了します。このスクリプトを管理者として実行してください"
              "（docs/protected-folder.md 参照）");
    EXPECT_EQ(lines.back(), "終了コード 15：ジモルガのフォルダーに管理者権限が必要（/S のとき）");

    // Shown, the prompt is asked for as ever.
    fake::FakePlatform shown;
    arrangeRegisteredGame(shown);
    refuse(shown, Refusal::Folder);
    allowElevation(shown);
    setup::Launch shownLaunch{shown.platform(), shown, shown, "1.0.0.0"};
    EXPECT_EQ(setup::launch(shownLaunch, setup::editionForGrade(6).value(),
                            setup::runMode("/LOG=D:\\l.log", true), true),
              setup::kCompleted);
    EXPECT_TRUE(logged(shown, kElevate));
}

}  // namespace
