/*
 * Runs the whole setup against a fake platform and checks how it ends when the user cancels, the
 * environment check fails or the title window cannot be made. Each test arranges a registered game
 * in a fresh fake, changes one thing, calls runSetup, and then reads the exit code, the boxes and
 * the log. The fake is both input and record, so changes must be made before the run and checks
 * come after it. A table covers the judgement of the registration, while separate tests compare
 * the exact box texts through expectEndedWithBox.
 */
#include <gtest/gtest.h>

#include "setup/exit_codes.h"
#include "setup_fixture.h"

namespace {

using platform::MessageStyle;
using testing_setup::arrangeRegisteredGame;
using testing_setup::kGameDir;
using testing_setup::logged;
using testing_setup::loggedStartingWith;
using testing_setup::runSetup;

// One key serves both the stored settings and failingGets, so a test can erase, overwrite or break
// the same entry.
const std::string kExePathKey = fake::FakePlatform::key("JIMORU", "SYSTEM", "ExePath");

// Compared whole with the box, so the line breaks and the run of spaces before the last sentence
// count too.
const std::string kNotRegisteredText =
    "ジモルガ本体がインストールされてません。\n\nジモルガ本体を先にインストールして下さい。\n\n"
    "                     終了します！";
const std::string kRootFolderText =
    "ルートディレクトリにインストールされています。\n\n"
    "ジモルガ本体と同じホルダー上にインストールして下さい。\n\n"
    "                            終了します！";
const std::string kGameMissingText =
    "インストールされたホルダーにジモルガ本体がありません。\n\n"
    "ジモルガ本体と同じホルダー上にインストールして下さい。\n\n"
    "                            終了します！";

// The last box, and that the program closed the title window and ended right after it.
void expectEndedWithBox(const fake::FakePlatform& fake, int exitCode, const std::string& title,
                        const std::string& text, MessageStyle style) {
    // back() needs at least one box. ASSERT leaves only this helper, so the calling test still
    // goes on to its next checks.
    ASSERT_FALSE(fake.boxes.empty());
    EXPECT_EQ(fake.boxes.back().title, title);
    EXPECT_EQ(fake.boxes.back().text, text);
    EXPECT_EQ(fake.boxes.back().style, style);
    // With fewer than three entries, end() - 3 would point before the start of the log.
    ASSERT_GE(fake.log.size(), 3u);
    const std::vector<std::string> tail(fake.log.end() - 3, fake.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"box " + title, "unload Form1",
                                              "end " + std::to_string(exitCode)}));
}

TEST(Checks, AskForConfirmationAndEndWithoutReadingAnythingOnCancel) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    // The only answer supplied; the count of boxes below shows that no second question followed.
    fake.answers = {platform::MessageResult::Cancel};

    EXPECT_EQ(runSetup(fake), setup::kCancelled);
    ASSERT_EQ(fake.boxes.size(), 1u);
    expectEndedWithBox(fake, setup::kCancelled, "出題セットアップ",
                       "ジモルガ：\n\n小六用出題プログラムのセットアップを開始します。\n",
                       MessageStyle::OkCancel);
    // The prefixes match a read or a lookup of whatever name, so neither may happen before the
    // user agrees.
    EXPECT_FALSE(loggedStartingWith(fake, "get "));
    EXPECT_FALSE(loggedStartingWith(fake, "find "));
}

TEST(Checks, RefuseARootFolderBeforeReadingTheRegistration) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    // The registration stays valid, so the refusal can only come from the folder.
    fake.folder = "E:\\";

    EXPECT_EQ(runSetup(fake), setup::kRootFolder);
    expectEndedWithBox(fake, setup::kRootFolder, "環境チェックエラー2", kRootFolderText,
                       MessageStyle::CriticalOk);
    // The exit code alone would not show that the folder is judged first; the absence of a read
    // does.
    EXPECT_FALSE(loggedStartingWith(fake, "get "));
}

struct RegistrationCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; they reach the key and
    // the folder as namespace constants.
    void (*arrange)(fake::FakePlatform&);
    int exitCode;
    const char* lookedUp;  // nullptr: no lookup at all
};

// The stored value is joined to the file name as it stands: "C:\ジモルガ" without its separator leads
// to a lookup of "C:\ジモルガJIMORU.EXE". Only the exact spelling "UnInst" counts as not registered;
// "uninst" is taken for a folder.
const RegistrationCase kRegistrationCases[] = {
    {"no key", [](fake::FakePlatform& f) { f.settings.erase(kExePathKey); },
     setup::kNotRegistered, nullptr},
    {"UnInst", [](fake::FakePlatform& f) { f.settings[kExePathKey] = "UnInst"; },
     setup::kNotRegistered, nullptr},
    {"UnInst in other letter case",
     [](fake::FakePlatform& f) { f.settings[kExePathKey] = "uninst"; }, setup::kGameMissing,
     "uninstJIMORU.EXE"},
    {"folder without its separator",
     [](fake::FakePlatform& f) { f.settings[kExePathKey] = "C:\\ジモルガ"; },
     setup::kGameMissing, "C:\\ジモルガJIMORU.EXE"},
    {"executable stored in lower case",
     [](fake::FakePlatform& f) { f.lookups[std::string(kGameDir) + "JIMORU.EXE"] = "jimoru.exe"; },
     setup::kCompleted, "C:\\ジモルガ\\JIMORU.EXE"},
    {"lookup answers with another name",
     [](fake::FakePlatform& f) {
         // A found name may differ from JIMORU.EXE in letter case, as the row before shows, but
         // not by an added ending.
         f.lookups[std::string(kGameDir) + "JIMORU.EXE"] = "JIMORU.EXE.BAK";
     },
     setup::kGameMissing, "C:\\ジモルガ\\JIMORU.EXE"},
    {"executable missing",
     [](fake::FakePlatform& f) { f.files.erase(std::string(kGameDir) + "JIMORU.EXE"); },
     setup::kGameMissing, "C:\\ジモルガ\\JIMORU.EXE"},
    {"lookup fails",
     [](fake::FakePlatform& f) {
         // A lookup that fails is kept apart from one that finds nothing: kUnexpectedError, not
         // kGameMissing.
         f.lookups[std::string(kGameDir) + "JIMORU.EXE"] =
             std::unexpected(fake::FakePlatform::error("準備ができていません"));
     },
     setup::kUnexpectedError, "C:\\ジモルガ\\JIMORU.EXE"},
    {"store fails",
     [](fake::FakePlatform& f) {
         // Likewise a read that fails does not count as an absent entry, and no lookup follows it.
         f.failingGets[kExePathKey] = fake::FakePlatform::error();
     },
     setup::kUnexpectedError, nullptr},
};

TEST(Checks, JudgeTheRegistrationAndTheExecutable) {
    for (const RegistrationCase& c : kRegistrationCases) {
        SCOPED_TRACE(c.name);
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        c.arrange(fake);

        EXPECT_EQ(runSetup(fake), c.exitCode);
        // Works both ways: a row with a path demands a lookup, and a row with nullptr forbids one.
        EXPECT_EQ(loggedStartingWith(fake, "find "), c.lookedUp != nullptr);
        if (c.lookedUp) {
            EXPECT_TRUE(logged(fake, std::string("find ") + c.lookedUp));
        }
        // Nothing on disk or in the store changes unless every check passed.
        if (c.exitCode != setup::kCompleted) {
            EXPECT_FALSE(loggedStartingWith(fake, "mkdir "));
            EXPECT_FALSE(loggedStartingWith(fake, "save "));
        }
    }
}

TEST(Checks, ReportEachFailureWithItsOwnMessage) {
    {
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        fake.settings.erase(kExePathKey);
        runSetup(fake);
        expectEndedWithBox(fake, setup::kNotRegistered, "環境チェックエラー1", kNotRegisteredText,
                           MessageStyle::CriticalOk);
    }
    {
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        // The settings keep the registration, so the run gets as far as the lookup before it
        // fails.
        fake.files.clear();
        runSetup(fake);
        expectEndedWithBox(fake, setup::kGameMissing, "環境チェックエラー3", kGameMissingText,
                           MessageStyle::CriticalOk);
    }
    {
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        // The error's own text must appear as the middle paragraph of the box.
        fake.failingGets[kExePathKey] =
            fake::FakePlatform::error("エラー 13: データが無効です。");
        runSetup(fake);
        expectEndedWithBox(fake, setup::kUnexpectedError, "予期しないエラー",
                           "予期しないエラーが発生しました。\n\nエラー 13: データが無効です。\n\n終了します！",
                           MessageStyle::CriticalOk);
    }
}

TEST(Checks, EndWithTheSystemsErrorBeforeTouchingAnythingWhereTheProgramsFolderIsUnknown) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    fake.failingFolder = fake::FakePlatform::error("エラー 122: 領域が小さすぎます。");
    // Copied after the arrangement and before the run, so the comparison at the end shows what the
    // run itself changed.
    const auto files = fake.files;
    const auto settings = fake.settings;

    EXPECT_EQ(runSetup(fake), setup::kUnexpectedError);
    ASSERT_EQ(fake.boxes.size(), 2u);  // after the confirmation
    expectEndedWithBox(fake, setup::kUnexpectedError, "予期しないエラー",
                       "予期しないエラーが発生しました。\n\nエラー 122: 領域が小さすぎます。\n\n終了します！",
                       MessageStyle::CriticalOk);
    EXPECT_FALSE(logged(fake, "get "));
    EXPECT_FALSE(logged(fake, "find "));
    EXPECT_FALSE(logged(fake, "mkdir "));
    EXPECT_EQ(fake.files, files);
    EXPECT_EQ(fake.settings, settings);
}

TEST(Checks, ReportsATitleWindowThatCannotBeMadeInABoxOfItsOwnAndTouchesNothing) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    fake.failingWindows["Form1"] = fake::FakePlatform::error("エラー 1406: ウィンドウを作成できません。");

    EXPECT_EQ(runSetup(fake), setup::kUnexpectedError);
    // The whole log is compared. The window never existed, so no "unload Form1" may appear, which
    // is why expectEndedWithBox does not fit here.
    EXPECT_EQ(fake.log, (std::vector<std::string>{"create Form1 &HC00000&", "box 予期しないエラー",
                                                  "end 5"}));
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].text,
              "予期しないエラーが発生しました。\n\nエラー 1406: ウィンドウを作成できません。\n\n終了します！");
    EXPECT_EQ(fake.boxes[0].style, MessageStyle::CriticalOk);
}

}  // namespace
