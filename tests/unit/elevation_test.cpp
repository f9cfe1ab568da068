// The setup in a game folder this user may not write: the copies go to the
// elevated copy, and the setup goes on from how it ended.
#include <gtest/gtest.h>

#include "setup/elevated_copy.h"
#include "setup/exit_codes.h"
#include "setup_fixture.h"

namespace {

using platform::MessageStyle;
using testing_setup::arrangeRegisteredGame;
using testing_setup::inOrder;
using testing_setup::logged;
using testing_setup::loggedStartingWith;
using testing_setup::runSetup;
using testing_setup::setting;

const std::string kSetFolder = "C:\\ジモルガ\\G6JMR";
const std::string kSourceQ = "D:\\配布\\G6Q.DAT";
const std::string kSourcePic = "D:\\配布\\G6PIC.DAT";
const std::string kTargetQ = kSetFolder + "\\G6Q.DAT";
const std::string kTargetPic = kSetFolder + "\\G6PIC.DAT";
const std::string kElevate = "elevate /ElevatedCopy \"C:\\ジモルガ\\G6JMR\"";

const char kQuestionNotCopied[] = "出題ファイル：　【Ｇ６Ｑ．ＤＡＴ】　をインストールできませんでした。";
const char kPictureNotCopied[] = "出題ファイル：　【Ｇ６ＰＩＣ．ＤＡＴ】　をインストールできませんでした。";
const char kQuestionMissing[] = "出題ファイル：　【Ｇ６Ｑ．ＤＡＴ】　が見つかりません。";
const char kPictureMissing[] = "出題ファイル：　【Ｇ６ＰＩＣ．ＤＡＴ】　が見つかりません。";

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

// The elevated process as it really runs: its own command line read and
// checked, then its copies with the rights this user lacks.
void allowElevation(fake::FakePlatform& fake) {
    fake.elevated = [&fake](const std::string& arguments) -> platform::Result<int> {
        const auto edition = setup::editionForGrade(6).value();
        const auto request = setup::elevatedCopyRequest("G6SETUP.EXE " + arguments, edition);
        if (!request || !request->setFolder) return setup::kElevatedCopyRefused;
        fake.failingFolders.clear();
        fake.failingCopies.clear();
        return setup::runElevatedCopy(fake, edition, *request->setFolder);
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
            "pointer Form1 hourglass",
            kElevate,
            "copy " + kSourceQ + " -> " + kTargetQ,  // the elevated copy's
            "copy " + kSourcePic + " -> " + kTargetPic,
            "save JIMORU\\SYSTEM\\G6SET=1",
            "save JIMORU\\G6JMR\\RecPlayerNum=0",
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
    // copy, made again by the elevated one.
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    fake.failingCopies[kTargetPic] = fake::FakePlatform::permissionDenied();
    allowElevation(fake);
    ASSERT_EQ(runSetup(fake), setup::kCompleted);
    EXPECT_EQ(std::count(fake.log.begin(), fake.log.end(), kElevate), 1);
    EXPECT_TRUE(logged(fake, "delete " + kSourcePic));
    EXPECT_EQ(fake.files[kTargetPic], "pictures");
}

TEST(ElevatedInstall, EndsAsTheNormalPathWouldForEachEndOfTheElevatedCopy) {
    const platform::Error declined{0, 1223, "エラー 1223: この操作はユーザーによって取り消されました。"};
    const platform::Error notStarted{0, 2, "エラー 2: 指定されたファイルが見つかりません。"};
    const struct {
        const char* why;
        platform::Result<int> end;
        int exitCode;
        const char* title;
        const char* text;
    } cases[] = {
        {"question not copied", setup::kElevatedQuestionNotCopied, setup::kQuestionFileNotCopied,
         "警告：出題ファイルコピー不可", kQuestionNotCopied},
        {"picture not copied", setup::kElevatedPictureNotCopied, setup::kPictureFileNotCopied,
         "警告：出題ファイルコピー不可", kPictureNotCopied},
        {"question missing", setup::kElevatedQuestionMissing, setup::kQuestionFileMissing,
         "警告：出題ファイル検出不可", kQuestionMissing},
        {"picture missing", setup::kElevatedPictureMissing, setup::kPictureFileMissing,
         "警告：出題ファイル検出不可", kPictureMissing},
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

}  // namespace
