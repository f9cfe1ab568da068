/*
 * Runs the whole setup against a fake platform held in memory and checks what it leaves behind:
 * the exit code, the message boxes, the files, the settings and the log of platform calls. A test
 * builds a registered game, plants a deviation such as a failing copy or an older set, runs the
 * setup and reads the fake's state afterwards. The log carries the order of steps, which is what
 * protects a user's data: sources are held, copied, recorded and flushed before they are deleted.
 * Files and settings stay in a fake between runs, so a rerun is tested by running the setup again
 * on the same one.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "setup/exit_codes.h"
#include "setup_fixture.h"

namespace {

using platform::MessageStyle;
using namespace testing_setup;


// The log entries must come in this order but need not be adjacent, so steps the list leaves out
// do not fail it. The G6SET flag is saved after the other three values are flushed and gets a
// flush of its own, so a flag on disk implies that the values before it are there too.
TEST(Install, MovesTheFilesRecordsTheSetShowsProgressAndReportsCompletion) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);

    ASSERT_EQ(runSetup(fake), setup::kCompleted);

    // A source goes only once both copies are in place and the set is saved
    // and flushed to disk, everything is written before the progress window
    // shows, and the completion comes after it.
    EXPECT_TRUE(testing_setup::inOrder(fake.log, {
        "find C:\\ジモルガ\\JIMORU.EXE",
        "mkdir C:\\ジモルガ\\G6JMR",
        "copy " + kSourceQ + " -> " + kTargetQ,
        "copy " + kSourcePic + " -> " + kTargetPic,
        "save JIMORU\\SYSTEM\\LastUse=6",
        "save JIMORU\\G6JMR\\LevelNum=17",
        "save JIMORU\\G6JMR\\RecPlayerNum=0",
        "flush JIMORU",
        "save JIMORU\\SYSTEM\\G6SET=1",
        "flush JIMORU",
        "delete " + kSourceQ,
        "delete " + kSourcePic,
        "pointer Form1 hourglass",
        "modal Form2",
        "unload Form2",
        "box セットアップ完了",
        "unload Form1",
        "end 0",
    })) << testing::PrintToString(fake.log);

    // Box 0 is the confirmation at the start and box 1 the completion. The check is an ASSERT
    // because the lines after it index boxes[1], which would be out of range if the setup had
    // shown fewer.
    ASSERT_EQ(fake.boxes.size(), 2u);
    EXPECT_EQ(fake.boxes[1].text,
              "ジモルガ 【 小六用 】\n\n出題ファイルのインストールが完了しました。\n");
    EXPECT_EQ(fake.boxes[1].style, MessageStyle::InformationOk);
    // A lower bound for the time the progress window takes: a box at 10999 fails, one at 11000 or
    // later passes.
    EXPECT_GE(fake.boxes[1].atMs, 11000);  // the copies were made at 0

    EXPECT_EQ(fake.files.count(kSourceQ) + fake.files.count(kSourcePic), 0u);
    EXPECT_EQ(fake.files[kTargetQ], "questions");
    EXPECT_EQ(fake.files[kTargetPic], "pictures");
    expectSetRecorded(fake);
}

// The title window's pointer as it stands at the entry `line` of the log.
std::string titlePointerAt(const std::vector<std::string>& log, const std::string& line) {
    // The first occurrence counts. "flush JIMORU" is logged twice in a completed run, so a
    // question about it is answered for the flush before the G6SET save. If the line is not in the
    // log, the search covers all of it and the answer is the last pointer set.
    const auto at = std::find(log.begin(), log.end(), line);
    std::string pointer = "<none>";
    for (auto entry = log.begin(); entry != at; ++entry)
        if (entry->starts_with("pointer Form1 ")) pointer = entry->substr(14);
    return pointer;
}

TEST(Install, ShowsTheHourglassFromTheFirstCopyToTheBoxThatEndsTheSetup) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    ASSERT_EQ(runSetup(fake), setup::kCompleted);
    // The bare literals are wrapped in std::string because the elements of a braced list in a
    // range-for must share one type, and the concatenations beside them are already strings.
    for (const std::string& step :
         {"copy " + kSourceQ + " -> " + kTargetQ, "copy " + kSourcePic + " -> " + kTargetPic,
          std::string("flush JIMORU"), "delete " + kSourcePic, std::string("modal Form2")})
        EXPECT_EQ(titlePointerAt(fake.log, step), "hourglass") << step;
    EXPECT_EQ(titlePointerAt(fake.log, "box セットアップ完了"), "default");

    // A box that ends the setup early has the arrow too.
    const struct {
        // Serves both as the trace label and as the switch that selects which failure is planted
        // below.
        const char* failing;
        const char* box;
    } failures[] = {{"copy", "box 警告：出題ファイルコピー不可"}, {"save", "box 警告：設定保存不可"}};
    // The planted copy failure hits the picture file, the second of the two copies. The hourglass
    // is therefore already showing when the warning comes, and the test sees it change back to the
    // arrow.
    for (const auto& f : failures) {
        SCOPED_TRACE(f.failing);
        fake::FakePlatform failed;
        arrangeRegisteredGame(failed);
        if (std::string(f.failing) == "copy")
            failed.failingCopies[kTargetPic] = fake::FakePlatform::error();
        else
            failed.failingSaves["JIMORU\\G6JMR\\LevelNum"] = fake::FakePlatform::error();
        runSetup(failed);
        EXPECT_EQ(titlePointerAt(failed.log, "copy " + kSourceQ + " -> " + kTargetQ), "hourglass");
        EXPECT_EQ(titlePointerAt(failed.log, f.box), "default");
    }
}

// The setup and its data files in the set's own folder: each source is its target.
void arrangeStartedInsideTheSetFolder(fake::FakePlatform& fake, const std::string& questions) {
    // The order matters: the registered game supplies the settings, and clearing the files
    // afterwards removes the sources it laid out on D:. The game's program must then be put back,
    // because the setup looks for it before it goes on. The question file's content is a parameter
    // so that a caller can also start from an empty one.
    arrangeRegisteredGame(fake);
    fake.files.clear();
    fake.folder = "C:\\ジモルガ\\G6JMR";
    fake.files["C:\\ジモルガ\\JIMORU.EXE"] = "MZ";
    fake.files[kTargetQ] = questions;
    fake.files[kTargetPic] = "pictures";
}

// The log of an ordinary run, less its work on the data files, serves as the expected log for a
// run that has nothing to copy. Any other difference between the two paths, in content or in
// order, fails the comparison.
TEST(Install, LeavesADataFileThatIsItsOwnTargetInPlaceAndGoesOnAsAfterItsCopy) {
    fake::FakePlatform normal;
    arrangeRegisteredGame(normal);
    ASSERT_EQ(runSetup(normal), setup::kCompleted);
    std::vector<std::string> withoutFileWork;
    // The filter names "hold D:" and not just "hold ", so the entries for the shutdown hold stay
    // in. The run without copies must therefore refuse and release a shutdown at the same points
    // as a normal one.
    for (const std::string& line : normal.log)
        if (!line.starts_with("copy ") && !line.starts_with("delete ") &&
            !line.starts_with("hold D:") && !line.starts_with("unhold D:") &&
            !line.starts_with("read back "))
            withoutFileWork.push_back(line);

    // Started from inside the set's own folder: each source is its target.
    fake::FakePlatform inside;
    arrangeStartedInsideTheSetFolder(inside, "questions");

    ASSERT_EQ(runSetup(inside), setup::kCompleted);
    EXPECT_EQ(inside.log, withoutFileWork);
    EXPECT_EQ(inside.files[kTargetQ], "questions");
    EXPECT_EQ(inside.files[kTargetPic], "pictures");
    EXPECT_EQ(setting(inside, "SYSTEM", "G6SET"), "1");
    EXPECT_EQ(inside.boxes.back().title, "セットアップ完了");

    // Decided per file: here only the set's G6PIC.DAT is a link to the source.
    fake::FakePlatform linked;
    arrangeRegisteredGame(linked);
    linked.files[kTargetPic] = "pictures";
    // Makes the fake treat the two paths as one file, although their names differ. The question
    // file has no such pair and is copied as usual.
    linked.sameFiles.insert({kTargetPic, kSourcePic});

    ASSERT_EQ(runSetup(linked), setup::kCompleted);
    EXPECT_TRUE(logged(linked, "copy " + kSourceQ + " -> " + kTargetQ));
    EXPECT_TRUE(logged(linked, "delete " + kSourceQ));
    EXPECT_FALSE(loggedStartingWith(linked, "copy " + kSourcePic + " -> "));
    // Here source and target are one file, so deleting the source would remove the installed
    // pictures as well.
    EXPECT_FALSE(logged(linked, "delete " + kSourcePic));
    EXPECT_EQ(linked.files[kTargetQ], "questions");
    EXPECT_EQ(linked.files[kSourcePic], "pictures");
    EXPECT_EQ(setting(linked, "SYSTEM", "G6SET"), "1");
}

// Plants an older set with its settings. LevelNum goes from 3 to 17 and RecPlayerNum from 5 to 0,
// while Player1, a key the setup does not write, must keep its value.
TEST(Install, ReplacesEarlierTargetsAndSettingsButNoOtherKeys) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    fake.folders.insert("C:\\ジモルガ\\G6JMR");  // its creation fails and is passed over
    fake.files[kTargetQ] = "old questions";
    fake.files[kTargetPic] = "old pictures";
    fake.settings["JIMORU\\G6JMR\\LevelNum"] = "3";
    fake.settings["JIMORU\\G6JMR\\RecPlayerNum"] = "5";
    fake.settings["JIMORU\\G6JMR\\Player1"] = "たろう";

    ASSERT_EQ(runSetup(fake), setup::kCompleted);
    EXPECT_EQ(fake.files[kTargetQ], "questions");
    EXPECT_EQ(fake.files[kTargetPic], "pictures");
    EXPECT_EQ(setting(fake, "G6JMR", "LevelNum"), "17");
    EXPECT_EQ(setting(fake, "G6JMR", "RecPlayerNum"), "0");
    EXPECT_EQ(setting(fake, "G6JMR", "Player1"), "たろう");
}

// A value counts as unset when it is absent, is no number, is too large for a 32-bit integer
// (99999999999) or comes to 0 as a whole number (0, 0.5, -0.4). Others stay exactly as written:
// 2.5 is not rounded in the store, and -1 is kept although it is no grade.
TEST(Install, RecordsTheGradeAsLastUseOnlyWhereNoneIsSet) {
    const struct {
        const char* before;  // nullptr: absent
        const char* after;
    } cases[] = {
        {nullptr, "6"}, {"0", "6"},    {"3", "3"},    {"2.5", "2.5"},     {"0.5", "6"},
        {"-0.4", "6"},  {"abc", "6"},  {"99999999999", "6"}, {"-1", "-1"},
    };
    for (const auto& c : cases) {
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        // A null entry leaves the key out altogether, which is a different case from a key that
        // holds "0".
        if (c.before) fake.settings["JIMORU\\SYSTEM\\LastUse"] = c.before;
        ASSERT_EQ(runSetup(fake), setup::kCompleted);
        EXPECT_EQ(setting(fake, "SYSTEM", "LastUse"), c.after) << (c.before ? c.before : "absent");
    }

    // A value that cannot be read is treated like an absent one. The stored 4 would be kept if the
    // read worked, so the save of 6 shows that the failed read decided the matter.
    fake::FakePlatform unreadable;
    arrangeRegisteredGame(unreadable);
    unreadable.settings["JIMORU\\SYSTEM\\LastUse"] = "4";
    unreadable.failingGets["JIMORU\\SYSTEM\\LastUse"] =
        fake::FakePlatform::error();
    ASSERT_EQ(runSetup(unreadable), setup::kCompleted);
    EXPECT_TRUE(logged(unreadable, "save JIMORU\\SYSTEM\\LastUse=6"));
}

// Met before the first copy: the question file beside the setup may be newer
// than the installed one, and goes nowhere without its picture file.
TEST(Install, StopsAtAMissingDataFileBeforeCopyingOrSavingAnything) {
    const struct {
        std::string missing;
        int exitCode;
        const std::string& text;
    } cases[] = {
        {kSourceQ, setup::kQuestionFileMissing, kQuestionMissing},
        {kSourcePic, setup::kPictureFileMissing, kPictureMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        fake.files.erase(c.missing);
        // Taken after the source is erased, so equality at the end means that the run added,
        // removed and changed no file. In the picture case this would also catch a question file
        // copied ahead of the check.
        const auto filesBefore = fake.files;

        EXPECT_EQ(runSetup(fake), c.exitCode);
        EXPECT_EQ(fake.boxes.back().title, "警告：出題ファイル検出不可");
        EXPECT_EQ(fake.boxes.back().text, c.text);
        EXPECT_EQ(fake.boxes.back().style, MessageStyle::CriticalOk);
        EXPECT_FALSE(loggedStartingWith(fake, "copy "));
        EXPECT_FALSE(loggedStartingWith(fake, "delete "));
        EXPECT_FALSE(loggedStartingWith(fake, "save "));
        EXPECT_EQ(fake.files, filesBefore);
        EXPECT_EQ(fake.log.back(), "end " + std::to_string(c.exitCode));
    }
}

// The first run deleted both sources, so both are missing now. The question file is the one
// reported because it is checked first. Settings and files are compared whole, so the failed rerun
// may not touch the installed set.
TEST(Install, ASecondRunFindsTheSourcesGoneAndChangesNothing) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    ASSERT_EQ(runSetup(fake), setup::kCompleted);
    const auto settingsAfterFirst = fake.settings;
    const auto filesAfterFirst = fake.files;

    EXPECT_EQ(runSetup(fake), setup::kQuestionFileMissing);
    EXPECT_EQ(fake.settings, settingsAfterFirst);
    EXPECT_EQ(fake.files, filesAfterFirst);
}

// In the picture case the question file has already reached its target when the failure comes.
// Both sources must still be there, which works because deletion waits until the settings are
// saved and flushed.
TEST(Install, EndsWithAWarningWhereACopyFailsForAnyOtherReason) {
    const struct {
        std::string target;
        int exitCode;
        const char* text;
    } cases[] = {
        {kTargetQ, setup::kQuestionFileNotCopied,
         "出題ファイル：　【Ｇ６Ｑ．ＤＡＴ】　をインストールできませんでした。"},
        {kTargetPic, setup::kPictureFileNotCopied,
         "出題ファイル：　【Ｇ６ＰＩＣ．ＤＡＴ】　をインストールできませんでした。"},
    };
    for (const auto& c : cases) {
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        // Failures are keyed by the target path, not by the source.
        fake.failingCopies[c.target] = fake::FakePlatform::error();

        EXPECT_EQ(runSetup(fake), c.exitCode);
        EXPECT_EQ(fake.boxes.back().title, "警告：出題ファイルコピー不可");
        EXPECT_EQ(fake.boxes.back().text, c.text);
        EXPECT_EQ(fake.boxes.back().style, MessageStyle::CriticalOk);
        EXPECT_FALSE(loggedStartingWith(fake, "delete "));
        EXPECT_FALSE(loggedStartingWith(fake, "save "));
        EXPECT_EQ(fake.files[kSourceQ], "questions");
        EXPECT_EQ(fake.files[kSourcePic], "pictures");
    }
}

// The system's own copies read themselves back before they replace their
// targets: they are not read again, and one that reads back other than it
// read leaves its target as it was, and the rest of the set uncopied.
TEST(Install, ACopyThatReadItselfBackIsProvenAndOneThatReadBackWrongReplacesNothing) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    fake.copiesReadThemselvesBack = true;
    ASSERT_EQ(runSetup(fake), setup::kCompleted);
    EXPECT_TRUE(inOrder(fake.log, {"copy " + kSourceQ + " -> " + kTargetQ,
                                   "read back as copied " + kTargetQ,
                                   "copy " + kSourcePic + " -> " + kTargetPic,
                                   "read back as copied " + kTargetPic, "flush JIMORU",
                                   "delete " + kSourceQ}))
        << testing::PrintToString(fake.log);
    // No separate reading of a target under C: may follow, since the copy has already proved
    // itself.
    EXPECT_FALSE(loggedStartingWith(fake, "read back C:"));
    expectSetRecorded(fake);

    // With the question file failing, its older version stays and the picture copy is never begun.
    // With the picture file failing, the new question file is already in place beside the older
    // pictures. The sources remain in both cases, so the set can still be installed by another
    // run.
    for (const std::string& target : {kTargetQ, kTargetPic}) {
        SCOPED_TRACE(target);
        fake::FakePlatform lossy;
        arrangeRegisteredGame(lossy);
        lossy.copiesReadThemselvesBack = true;
        lossy.files[kTargetQ] = "older questions";
        lossy.files[kTargetPic] = "older pictures";
        // Stands for a copy that reads back as something other than the source's content.
        lossy.copiedAs[target] = "half";
        const bool question = target == kTargetQ;
        EXPECT_EQ(runSetup(lossy),
                  question ? setup::kQuestionFileNotCopied : setup::kPictureFileNotCopied);
        EXPECT_EQ(lossy.boxes.back().title, "警告：出題ファイルコピー不可");
        EXPECT_EQ(lossy.boxes.back().text, question ? kQuestionNotCopied : kPictureNotCopied);
        EXPECT_EQ(lossy.files[kTargetQ], question ? "older questions" : "questions");
        EXPECT_EQ(lossy.files[kTargetPic], "older pictures");
        // The picture copy is expected exactly when the question copy succeeded, hence the
        // comparison with the negated flag.
        EXPECT_EQ(loggedStartingWith(lossy, "copy " + kSourcePic), !question);
        EXPECT_FALSE(loggedStartingWith(lossy, "delete "));
        EXPECT_FALSE(loggedStartingWith(lossy, "save "));
        EXPECT_EQ(lossy.files[kSourceQ], "questions");
        EXPECT_EQ(lossy.files[kSourcePic], "pictures");
    }
}

// Deletion is the last piece of file work, after the set is copied and recorded, so a source that
// stays behind does not undo the installation. The failure is planted on the question file, the
// first to be deleted, to show that the picture file's turn still comes.
TEST(Install, PassesOverASourceThatCannotBeDeleted) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    fake.failingDeletes[kSourceQ] = fake::FakePlatform::error();

    EXPECT_EQ(runSetup(fake), setup::kCompleted);
    EXPECT_TRUE(logged(fake, "delete " + kSourcePic));
    EXPECT_EQ(setting(fake, "SYSTEM", "G6SET"), "1");
}

// Every save is tried whatever failed before it: a rerun then finds less to
// mend, and the log names the first failure alone.
TEST(Install, TriesEverySaveAfterOneThatFailed) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    // LastUse is the first value saved, so the other two saves and the flush all have to happen
    // after the failure.
    fake.failingSaves["JIMORU\\SYSTEM\\LastUse"] = fake::FakePlatform::error();

    EXPECT_EQ(runSetup(fake), setup::kSettingsNotSaved);
    EXPECT_TRUE(testing_setup::inOrder(
        fake.log, {"save JIMORU\\SYSTEM\\LastUse=6", "save JIMORU\\G6JMR\\LevelNum=17",
                   "save JIMORU\\G6JMR\\RecPlayerNum=0", "flush JIMORU"}))
        << testing::PrintToString(fake.log);
    EXPECT_EQ(setting(fake, "G6JMR", "LevelNum"), "17");
    EXPECT_EQ(setting(fake, "G6JMR", "RecPlayerNum"), "0");
}

TEST(Install, EndsWithAWarningAfterTheRemainingSavesWhereARecordCannotBeSaved) {
    // A failed save, or a flush that leaves the saves unknown on disk.
    const struct {
        const char* name;
        // A pointer to member picks which of the fake's failure maps a row fills, so that one loop
        // covers failing saves and failing flushes alike, and can clear the same map again before
        // the rerun.
        std::map<std::string, platform::Error> fake::FakePlatform::*failing;
        const char* key;
        // Counts flushes from 1. With 2, the flush after the three values succeeds and the one
        // after the G6SET save fails. The number alone makes nothing fail: it is left in place for
        // the rerun, which completes once the map is empty.
        int firstFailingFlush = 1;
    } cases[] = {
        {"LastUse", &fake::FakePlatform::failingSaves, "JIMORU\\SYSTEM\\LastUse"},
        {"LevelNum", &fake::FakePlatform::failingSaves, "JIMORU\\G6JMR\\LevelNum"},
        {"RecPlayerNum", &fake::FakePlatform::failingSaves, "JIMORU\\G6JMR\\RecPlayerNum"},
        {"flush of the three", &fake::FakePlatform::failingFlushes, "JIMORU"},
        {"G6SET", &fake::FakePlatform::failingSaves, "JIMORU\\SYSTEM\\G6SET"},
        {"flush of G6SET", &fake::FakePlatform::failingFlushes, "JIMORU", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        (fake.*c.failing)[c.key] = fake::FakePlatform::error();
        fake.firstFailingFlush = c.firstFailingFlush;

        EXPECT_EQ(runSetup(fake), setup::kSettingsNotSaved);
        EXPECT_TRUE(testing_setup::inOrder(
            fake.log, {"save JIMORU\\G6JMR\\RecPlayerNum=0", "flush JIMORU", "box 警告：設定保存不可",
                       "unload Form1", "end 10"}))
            << testing::PrintToString(fake.log);
        // The progress window belongs to a set that is in place and recorded, so after a failed
        // save it is not even created.
        EXPECT_FALSE(logged(fake, "create Form2"));
        ASSERT_EQ(fake.boxes.size(), 2u);
        EXPECT_EQ(fake.boxes.back().title, "警告：設定保存不可");
        EXPECT_EQ(fake.boxes.back().text, "ジモルガの設定を保存できませんでした。");
        EXPECT_EQ(fake.boxes.back().style, MessageStyle::CriticalOk);
        // The flag, the mark of a record whole and on disk, is not even
        // tried before the rest is so.
        const bool flagTried = c.key == std::string("JIMORU\\SYSTEM\\G6SET") ||
                               c.firstFailingFlush == 2;
        EXPECT_EQ(logged(fake, "save JIMORU\\SYSTEM\\G6SET=1"), flagTried);
        // The flag's value is checked only where its save must not have been tried. When just the
        // last flush fails, the save itself has gone through, so absence cannot be expected there.
        if (!flagTried) {
            EXPECT_EQ(setting(fake, "SYSTEM", "G6SET"), "<absent>");
        }

        // The sources stay, so that a rerun once the obstacle is gone installs
        // and records the set.
        EXPECT_FALSE(logged(fake, "delete "));
        EXPECT_EQ(fake.files[kSourceQ], "questions");
        EXPECT_EQ(fake.files[kSourcePic], "pictures");
        EXPECT_EQ(fake.files[kTargetQ], "questions");
        (fake.*c.failing).clear();
        // The fake keeps adding to its log and boxes, so both are emptied before the rerun. Files
        // and settings are left as the failed run made them, so the rerun has to cope with targets
        // that already exist.
        fake.log.clear();
        fake.boxes.clear();
        EXPECT_EQ(runSetup(fake), setup::kCompleted);
        EXPECT_EQ(fake.files.count(kSourceQ) + fake.files.count(kSourcePic), 0u);
        expectSetRecorded(fake);
    }
}

}  // namespace

namespace {

// Covers the window itself and a picture on it. Both are made after the copies, the saves and the
// deletions, so their failure costs the user only the progress display. Exactly two boxes means
// that no warning comes between the confirmation and the completion.
TEST(Install, ReportsCompletionWhereTheProgressWindowCannotBeMadeAfterTheSetIsInPlace) {
    for (const char* part : {"Form2", "Picture1"}) {
        SCOPED_TRACE(part);
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        fake.failingWindows[part] = fake::FakePlatform::error("エラー 1406: ウィンドウを作成できません。");

        EXPECT_EQ(runSetup(fake), setup::kCompleted);
        EXPECT_FALSE(logged(fake, "modal Form2"));
        ASSERT_EQ(fake.boxes.size(), 2u);
        EXPECT_EQ(fake.boxes.back().title, "セットアップ完了");
        EXPECT_EQ(fake.files[kTargetQ], "questions");
        EXPECT_EQ(setting(fake, "SYSTEM", "G6SET"), "1");
    }
}

}  // namespace

namespace {

// A download cut short or a failed unpack leaves the name with nothing in it:
// a missing file. A source there that cannot be opened (locked by another
// program, refused to this user) is a failed copy. Either is met before any
// copy, so that neither file of the set is replaced: the other source may be
// newer.
TEST(Install, EndsBeforeAnyCopyAtAnEmptySourceOrOneThatCannotBeHeld) {
    // Kept in a variable so that the same error can be planted in the fake and its description
    // expected back as the cause of the outcome.
    const platform::Error locked =
        fake::FakePlatform::error("エラー 32: プロセスはファイルにアクセスできません。");
    const struct {
        std::string source;
        bool empty;  // or else it cannot be held
        int exitCode;
        const char* title;
        const std::string& text;
        // For an empty file the setup words the cause itself and names the path. For a file that
        // cannot be held, the platform's own description must come through unchanged.
        std::string cause;
    } cases[] = {
        {kSourceQ, true, setup::kQuestionFileMissing, "警告：出題ファイル検出不可",
         kQuestionMissing, "空のファイル：" + kSourceQ},
        {kSourcePic, true, setup::kPictureFileMissing, "警告：出題ファイル検出不可",
         kPictureMissing, "空のファイル：" + kSourcePic},
        {kSourceQ, false, setup::kQuestionFileNotCopied, "警告：出題ファイルコピー不可",
         kQuestionNotCopied, locked.description},
        {kSourcePic, false, setup::kPictureFileNotCopied, "警告：出題ファイルコピー不可",
         kPictureNotCopied, locked.description},
    };
    for (const auto& c : cases) {
        // A first installation, and one over an older set this account has.
        for (const bool installed : {false, true}) {
            SCOPED_TRACE(c.source + (c.empty ? " empty" : " locked") +
                         (installed ? ", over an older set" : ""));
            fake::FakePlatform fake;
            arrangeRegisteredGame(fake);
            if (installed) {
                fake.folders.insert("C:\\ジモルガ\\G6JMR");
                fake.files[kTargetQ] = "older questions";
                fake.files[kTargetPic] = "older pictures";
                // An older set has its flag already, and the settings comparison below requires
                // that a run that stops early leaves it standing.
                fake.settings["JIMORU\\SYSTEM\\G6SET"] = "1";
            }
            if (c.empty)
                fake.files[c.source] = "";
            else
                fake.failingHolds[c.source] = locked;
            // Both snapshots follow the planted fault, so they describe exactly what the setup
            // meets.
            const auto filesBefore = fake.files;
            const auto settingsBefore = fake.settings;

            // The form is run directly because the test needs the cause in its outcome as well as
            // the exit code.
            setup::Form1 form1(fake.platform(), setup::editionForGrade(6).value());
            const setup::Outcome outcome = form1.run();
            EXPECT_EQ(outcome.code, c.exitCode);
            // An ASSERT, since the next line dereferences the cause.
            ASSERT_TRUE(outcome.cause);
            EXPECT_EQ(outcome.cause->description, c.cause);
            EXPECT_EQ(fake.boxes.back().title, c.title);
            EXPECT_EQ(fake.boxes.back().text, c.text);
            EXPECT_FALSE(loggedStartingWith(fake, "copy "));
            EXPECT_FALSE(loggedStartingWith(fake, "save "));
            EXPECT_FALSE(loggedStartingWith(fake, "delete "));
            EXPECT_EQ(fake.files, filesBefore);
            EXPECT_EQ(fake.settings, settingsBefore);
        }
    }

    // Started from the set's own folder, whose file is empty: no set either.
    fake::FakePlatform inside;
    // Source and target are the same file here, so no copy is due, but the check for an empty file
    // still applies. Without it the setup would record a set that has no questions.
    arrangeStartedInsideTheSetFolder(inside, "");
    EXPECT_EQ(runSetup(inside), setup::kQuestionFileMissing);
    EXPECT_FALSE(loggedStartingWith(inside, "save "));

    // One that cannot be looked at is not taken for empty.
    fake::FakePlatform unreadable;
    arrangeRegisteredGame(unreadable);
    // The read error is reported as a failed copy and not as a missing file, because nothing is
    // known about the content. It too ends the setup before the first copy.
    unreadable.failingReads[kSourceQ] = fake::FakePlatform::error();
    EXPECT_EQ(runSetup(unreadable), setup::kQuestionFileNotCopied);
    EXPECT_FALSE(loggedStartingWith(unreadable, "copy "));
}

}  // namespace
