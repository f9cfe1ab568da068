// Accounts of one PC share the game's folder but not their settings: a set
// another account installed is recorded for this one where its sources are
// gone, and a source a setup ended between its deletions left goes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "setup/exit_codes.h"
#include "setup_fixture.h"

namespace {

using platform::MessageStyle;
using namespace testing_setup;

// The fake logs a note with "note " in front, and the folder in it keeps its closing backslash;
// inOrder compares whole entries, so both have to match.
const std::string kRecordedNote =
    "note 出題ファイルはインストール済み（C:\\ジモルガ\\G6JMR\\）：このアカウントの設定に記録しました";

// Another account has installed the set: it is in the game's folder, its
// sources are gone, and this account's settings name the game alone.
void arrangeInstalledByAnother(fake::FakePlatform& fake) {
    // The sources have to be erased after this call, which puts them there along with the
    // registered game. ExePath and JIMORU.EXE stay, so the checks of the game still pass.
    arrangeRegisteredGame(fake);
    fake.files.erase(kSourceQ);
    fake.files.erase(kSourcePic);
    fake.folders.insert("C:\\ジモルガ\\G6JMR");
    fake.files[kTargetQ] = "questions";
    fake.files[kTargetPic] = "pictures";
}

// This account installed it, and the setup was ended between its deletions.
void arrangeKilledBetweenDeletions(fake::FakePlatform& fake) {
    // The question source is deleted before the picture source, so a setup ended between the two
    // leaves just the picture source behind.
    arrangeInstalledByAnother(fake);
    // The same bytes as kTargetPic, which is what lets the run treat it as a leftover and delete
    // it.
    fake.files[kSourcePic] = "pictures";
    // G6SET at 1 marks the set as this account's own. Without it the run records the set and
    // completes, as the last of the kept cases below shows.
    fake.settings["JIMORU\\SYSTEM\\G6SET"] = "1";
    fake.settings["JIMORU\\SYSTEM\\LastUse"] = "6";
    fake.settings["JIMORU\\G6JMR\\LevelNum"] = "17";
    fake.settings["JIMORU\\G6JMR\\RecPlayerNum"] = "0";
}

// Adds 1 for each entry that starts with the prefix, since starts_with gives a bool; an empty log
// gives 0.
int countStartingWith(const fake::FakePlatform& fake, const std::string& prefix) {
    int n = 0;
    for (const std::string& line : fake.log) n += line.starts_with(prefix);
    return n;
}

TEST(SharedPc, RecordsASetAnotherAccountInstalledWithoutTouchingAFile) {
    fake::FakePlatform fake;
    arrangeInstalledByAnother(fake);
    const auto filesBefore = fake.files;

    ASSERT_EQ(runSetup(fake), setup::kCompleted);
    // Looked for where the source is missing, recorded and on disk as by a
    // full installation, and only then the progress and the completion.
    EXPECT_TRUE(inOrder(fake.log, {
        "hold shutdown Form1 ジモルガの出題ファイルをインストールしています",
        "pointer Form1 hourglass",
        "hold " + kSourceQ,
        "get JIMORU\\SYSTEM\\G6SET",
        "get JIMORU\\SYSTEM\\LastUse",
        "save JIMORU\\SYSTEM\\LastUse=6",
        "save JIMORU\\G6JMR\\LevelNum=17",
        "save JIMORU\\G6JMR\\RecPlayerNum=0",
        "flush JIMORU",
        "save JIMORU\\SYSTEM\\G6SET=1",
        "flush JIMORU",
        "release shutdown Form1",
        kRecordedNote,
        "modal Form2",
        "unload Form2",
        "box セットアップ完了",
        "unload Form1",
        "end 0",
    })) << testing::PrintToString(fake.log);
    EXPECT_EQ(countStartingWith(fake, "copy "), 0);
    EXPECT_FALSE(loggedStartingWith(fake, "delete "));
    EXPECT_EQ(fake.files, filesBefore);
    ASSERT_EQ(fake.boxes.size(), 2u);
    EXPECT_EQ(fake.boxes[1].text,
              "ジモルガ 【 小六用 】\n\n出題ファイルのインストールが完了しました。\n");
    EXPECT_EQ(fake.boxes[1].style, MessageStyle::InformationOk);
    EXPECT_GE(fake.boxes[1].atMs, 11000);
    expectSetRecorded(fake);

    // LastUse as ever: an earlier edition's digit stays.
    fake::FakePlatform played;
    arrangeInstalledByAnother(played);
    played.settings["JIMORU\\SYSTEM\\LastUse"] = "3";
    ASSERT_EQ(runSetup(played), setup::kCompleted);
    EXPECT_EQ(setting(played, "SYSTEM", "LastUse"), "3");
    EXPECT_EQ(setting(played, "SYSTEM", "G6SET"), "1");
}

// A newer question file beside the setup without its picture file: copied,
// it would make the installed set one of two editions of it.
TEST(SharedPc, CopiesNothingOverTheInstalledSetWhereOnlyTheQuestionSourceIsThere) {
    const struct {
        const char* name;
        const char* flag;  // nullptr: absent
        int exitCode;
    } cases[] = {
        {"this account has the set", "1", setup::kPictureFileMissing},
        {"another account installed it", nullptr, setup::kCompleted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakePlatform fake;
        arrangeInstalledByAnother(fake);
        fake.files[kSourceQ] = "newer questions";
        if (c.flag) fake.settings["JIMORU\\SYSTEM\\G6SET"] = c.flag;
        const auto filesBefore = fake.files;
        const auto settingsBefore = fake.settings;

        EXPECT_EQ(runSetup(fake), c.exitCode);
        EXPECT_TRUE(inOrder(fake.log, {"hold " + kSourceQ, "hold " + kSourcePic,
                                       "get JIMORU\\SYSTEM\\G6SET"}))
            << testing::PrintToString(fake.log);
        EXPECT_EQ(countStartingWith(fake, "copy "), 0);
        // No twin of the installed file: the newer source stays for a rerun.
        EXPECT_FALSE(loggedStartingWith(fake, "delete "));
        EXPECT_EQ(fake.files, filesBefore);
        if (c.exitCode == setup::kCompleted) {
            expectSetRecorded(fake);
            EXPECT_TRUE(inOrder(fake.log, {"flush JIMORU", kRecordedNote, "box セットアップ完了"}))
                << testing::PrintToString(fake.log);
        } else {
            EXPECT_EQ(fake.boxes.back().text, kPictureMissing);
            EXPECT_EQ(fake.settings, settingsBefore);
        }
    }
}

// A record this account could not finish is no record: once the obstacle
// is gone, a rerun records the set, as the logon script runs it every day.
TEST(SharedPc, RecordsTheSetOnARerunWhereASaveFailed) {
    const struct {
        const char* key;
        int firstFailingFlush;  // 0: a save fails
        int rerunCode;
    } cases[] = {
        {"JIMORU\\SYSTEM\\LastUse", 0, setup::kCompleted},
        {"JIMORU\\G6JMR\\LevelNum", 0, setup::kCompleted},
        {"JIMORU\\G6JMR\\RecPlayerNum", 0, setup::kCompleted},
        {"JIMORU", 1, setup::kCompleted},
        {"JIMORU\\SYSTEM\\G6SET", 0, setup::kCompleted},
        // Saved, its flush unknown: recorded whole all the same.
        {"JIMORU", 2, setup::kQuestionFileMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.firstFailingFlush));
        fake::FakePlatform fake;
        arrangeInstalledByAnother(fake);
        if (c.firstFailingFlush) {
            fake.failingFlushes[c.key] = fake::FakePlatform::error();
            fake.firstFailingFlush = c.firstFailingFlush;
        } else {
            fake.failingSaves[c.key] = fake::FakePlatform::error();
        }

        EXPECT_EQ(runSetup(fake), setup::kSettingsNotSaved);
        EXPECT_EQ(setting(fake, "SYSTEM", "G6SET"), c.firstFailingFlush == 2 ? "1" : "<absent>");

        fake.failingSaves.clear();
        fake.failingFlushes.clear();
        fake.log.clear();
        EXPECT_EQ(runSetup(fake), c.rerunCode);
        expectSetRecorded(fake);
        EXPECT_EQ(countStartingWith(fake, "copy "), 0);
    }
}

// Only "1" is the game's mark of a set recorded: any other value is a record
// this account has not made.
TEST(SharedPc, RecordsTheSetWhereItsFlagIsAnythingButOne) {
    for (const char* flag : {"0", "2", ""}) {
        SCOPED_TRACE(std::string("G6SET=") + flag);
        fake::FakePlatform fake;
        arrangeInstalledByAnother(fake);
        fake.settings["JIMORU\\SYSTEM\\G6SET"] = flag;

        ASSERT_EQ(runSetup(fake), setup::kCompleted);
        EXPECT_TRUE(inOrder(fake.log, {"save JIMORU\\SYSTEM\\G6SET=1", kRecordedNote,
                                       "box セットアップ完了"}))
            << testing::PrintToString(fake.log);
        expectSetRecorded(fake);
    }
}

// An empty source is a missing one here too: a download cut short beside the
// setup does not keep an account from the set another one installed.
TEST(SharedPc, RecordsTheSetWhereASourceIsEmpty) {
    for (const std::string& empty : {kSourceQ, kSourcePic}) {
        SCOPED_TRACE(empty);
        fake::FakePlatform fake;
        arrangeInstalledByAnother(fake);
        fake.files[empty] = "";
        const auto filesBefore = fake.files;

        ASSERT_EQ(runSetup(fake), setup::kCompleted);
        EXPECT_TRUE(inOrder(fake.log, {"flush JIMORU", kRecordedNote, "box セットアップ完了"}))
            << testing::PrintToString(fake.log);
        EXPECT_EQ(countStartingWith(fake, "copy "), 0);
        EXPECT_FALSE(loggedStartingWith(fake, "delete "));
        EXPECT_EQ(fake.files, filesBefore);
        EXPECT_EQ(setting(fake, "SYSTEM", "G6SET"), "1");
        EXPECT_EQ(setting(fake, "G6JMR", "LevelNum"), "17");
    }
}

TEST(SharedPc, KeepsTheWarningWhereTheAccountHasTheSetOrTheInstalledSetIsNotWhole) {
    // Each case breaks one condition for recording the set: G6SET must be readable and not yet
    // set, and both installed files must be there as files, readable and not empty. The box names
    // the first source that is missing, so only the last case, with its question source back,
    // names the picture file.
    const struct {
        const char* name;
        std::function<void(fake::FakePlatform&)> arrange;
        int exitCode;
        const std::string& text;
    } cases[] = {
        {"this account has the set",
         [](fake::FakePlatform& f) { f.settings["JIMORU\\SYSTEM\\G6SET"] = "1"; },
         setup::kQuestionFileMissing, kQuestionMissing},
        {"its flag unreadable",
         [](fake::FakePlatform& f) { f.failingGets["JIMORU\\SYSTEM\\G6SET"] = f.error(); },
         setup::kQuestionFileMissing, kQuestionMissing},
        {"no question file installed", [](fake::FakePlatform& f) { f.files.erase(kTargetQ); },
         setup::kQuestionFileMissing, kQuestionMissing},
        {"no picture file installed", [](fake::FakePlatform& f) { f.files.erase(kTargetPic); },
         setup::kQuestionFileMissing, kQuestionMissing},
        {"a folder for the picture file",
         [](fake::FakePlatform& f) {
             // The path still exists, but as a folder. A lookup that asked only whether something
             // is there would take the set for whole.
             f.files.erase(kTargetPic);
             f.folders.insert(kTargetPic);
         },
         setup::kQuestionFileMissing, kQuestionMissing},
        {"an empty question file", [](fake::FakePlatform& f) { f.files[kTargetQ] = ""; },
         setup::kQuestionFileMissing, kQuestionMissing},
        {"an installed file unreadable",
         [](fake::FakePlatform& f) { f.failingReads[kTargetPic] = f.error(); },
         setup::kQuestionFileMissing, kQuestionMissing},
        {"only the picture source missing, an empty picture file installed",
         [](fake::FakePlatform& f) {
             // With this source back the run gets past the question file and stops at the picture.
             // The copy writes the bytes the target already has, so the comparison of the files
             // below still holds.
             f.files[kSourceQ] = "questions";
             f.files[kTargetPic] = "";
         },
         setup::kPictureFileMissing, kPictureMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakePlatform fake;
        arrangeInstalledByAnother(fake);
        c.arrange(fake);
        // Both snapshots follow c.arrange, so they hold the case's own changes and differ from the
        // end state only by what the run did.
        const auto filesBefore = fake.files;
        const auto settingsBefore = fake.settings;

        EXPECT_EQ(runSetup(fake), c.exitCode);
        // The confirmation is shown first, so the warning is the last box and not the only one.
        EXPECT_EQ(fake.boxes.back().title, "警告：出題ファイル検出不可");
        EXPECT_EQ(fake.boxes.back().text, c.text);
        EXPECT_EQ(fake.boxes.back().style, MessageStyle::CriticalOk);
        EXPECT_FALSE(loggedStartingWith(fake, "save "));
        EXPECT_FALSE(loggedStartingWith(fake, "delete "));
        EXPECT_FALSE(loggedStartingWith(fake, "note "));
        EXPECT_FALSE(logged(fake, "create Form2"));
        EXPECT_EQ(fake.files, filesBefore);  // the question source is the installed one's twin
        EXPECT_EQ(fake.settings, settingsBefore);
    }
}

TEST(SharedPc, RemovesOnlyATwinOfTheInstalledFileThatASetupEndedBetweenItsDeletionsLeft) {
    {
        fake::FakePlatform fake;
        arrangeKilledBetweenDeletions(fake);
        const auto settingsBefore = fake.settings;

        EXPECT_EQ(runSetup(fake), setup::kQuestionFileMissing);
        EXPECT_TRUE(inOrder(fake.log, {
            "hold " + kSourceQ,
            "get JIMORU\\SYSTEM\\G6SET",
            "note インストール済みと同じ内容の残りを削除します：" + kSourcePic,
            "delete " + kSourcePic,
            "release shutdown Form1",
            "box 警告：出題ファイル検出不可",
            "end 6",
        })) << testing::PrintToString(fake.log);
        EXPECT_EQ(fake.boxes.back().text, kQuestionMissing);
        EXPECT_FALSE(fake.files.count(kSourcePic));
        EXPECT_EQ(fake.files[kTargetQ], "questions");
        EXPECT_EQ(fake.files[kTargetPic], "pictures");
        EXPECT_EQ(fake.settings, settingsBefore);
        EXPECT_FALSE(loggedStartingWith(fake, "save "));

        // From then on a rerun is the plain rerun of an installed set.
        fake.log.clear();
        EXPECT_EQ(runSetup(fake), setup::kQuestionFileMissing);
        EXPECT_FALSE(loggedStartingWith(fake, "delete "));
    }

    {
        // The question source left (its deletion refused), the picture source
        // gone: the twin was held with the other source's check and must be
        // let go before it can be deleted.
        fake::FakePlatform fake;
        arrangeKilledBetweenDeletions(fake);
        fake.files.erase(kSourcePic);
        fake.files[kSourceQ] = "questions";

        EXPECT_EQ(runSetup(fake), setup::kPictureFileMissing);
        EXPECT_TRUE(inOrder(fake.log, {
            "hold " + kSourceQ,
            "unhold " + kSourceQ,
            "delete " + kSourceQ,
            "end 7",
        })) << testing::PrintToString(fake.log);
        EXPECT_FALSE(fake.files.count(kSourceQ));
        EXPECT_EQ(fake.files[kTargetQ], "questions");
    }

    const struct {
        const char* name;
        std::function<void(fake::FakePlatform&)> arrange;
        int exitCode;
    } kept[] = {
        {"other bytes", [](fake::FakePlatform& f) { f.files[kSourcePic] = "pictureZ"; },
         setup::kQuestionFileMissing},
        {"the installed file itself under another name",
         [](fake::FakePlatform& f) { f.sameFiles.insert({kSourcePic, kTargetPic}); },
         setup::kQuestionFileMissing},
        {"unreadable", [](fake::FakePlatform& f) { f.failingReads[kSourcePic] = f.error(); },
         setup::kQuestionFileMissing},
        {"the installed question file gone",
         [](fake::FakePlatform& f) { f.files.erase(kTargetQ); }, setup::kQuestionFileMissing},
        // Another account's run records the set and deletes nothing.
        {"not this account's set",
         [](fake::FakePlatform& f) { f.settings.erase("JIMORU\\SYSTEM\\G6SET"); },
         setup::kCompleted},
    };
    for (const auto& c : kept) {
        SCOPED_TRACE(c.name);
        fake::FakePlatform fake;
        arrangeKilledBetweenDeletions(fake);
        c.arrange(fake);
        const std::string leftover = fake.files[kSourcePic];

        EXPECT_EQ(runSetup(fake), c.exitCode);
        EXPECT_FALSE(loggedStartingWith(fake, "delete "));
        EXPECT_EQ(fake.files[kSourcePic], leftover);
    }
}

}  // namespace
