// The switches against the fake: /S runs the one sequence with nothing shown,
// /LOG writes what happened, /? and an unknown switch show the help.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "launch/logging.h"
#include "setup/elevated_copy.h"
#include "setup/exit_codes.h"
#include "launch/launch.h"
#include "setup_fixture.h"

namespace {

using platform::MessageResult;
using platform::MessageStyle;
using testing_setup::arrangeRegisteredGame;
using testing_setup::logged;
using testing_setup::runSetup;
using testing_setup::setting;

// The folder name is Japanese and the path has no blank, so the tests can pass it after /LOG= with
// or without quotes. The same string is the key under which the fake keeps the log's lines.
constexpr char kLog[] = "D:\\ログ\\setup.log";

// Goes through setup::launch, switches included, where runSetup goes straight to Form1. Both
// append the same "end <code>" entry, so the logs of a launched run and a plain one can be
// compared entry by entry.
int launchSetup(fake::FakePlatform& fake, const std::string& arguments, bool alone = true,
                int grade = 6) {
    // The second argument of runMode is fixed at true, a screen someone sees, so a run started
    // here is silent only through its switches. A test of an unseen screen has to call
    // setup::launch itself.
    const int exitCode = setup::launch({fake.platform(), fake, fake, "1.2.3.4"},
                                       setup::editionForGrade(grade).value(),
                                       setup::runMode(arguments, true), alone);
    fake.log.push_back("end " + std::to_string(exitCode));
    return exitCode;
}

// Before a log is opened, the game's folder is read to tell whether the log
// is one of the set's files or the game's (a read, no more).
const std::string kLogCheck = "get JIMORU\\SYSTEM\\ExePath";

// The run itself: what the fake saw after the log's check, where there was one.
std::vector<std::string> afterLogCheck(const fake::FakePlatform& fake) {
    // Only a first entry is taken for the log's check. A later read of ExePath belongs to the run
    // and has to stay, or comparing two runs would miss it. The test for an empty log comes first
    // because front() needs an entry.
    const bool checked = !fake.log.empty() && fake.log.front() == kLogCheck;
    return std::vector<std::string>(fake.log.begin() + (checked ? 1 : 0), fake.log.end());
}

// What the setup does to the machine, in order, without what it shows.
std::vector<std::string> effects(const fake::FakePlatform& fake) {
    // An entry is kept when it starts with one of the kinds, since rfind with position 0 looks
    // nowhere else. No kind is the start of another, so an entry goes in once at most. Other
    // entries, such as "hold", "flush" or "box", drop out, while "end " keeps the exit code in the
    // comparison.
    std::vector<std::string> done;
    for (const std::string& line : afterLogCheck(fake))
        for (const char* kind : {"get ", "save ", "find ", "mkdir ", "copy ", "delete ", "end "})
            if (line.rfind(kind, 0) == 0) done.push_back(line);
    return done;
}

bool showedAnything(const fake::FakePlatform& fake) {
    return !fake.boxes.empty() || logged(fake, "show ") || logged(fake, "modal ") ||
           logged(fake, "activate ");
}

// The subscript adds an empty entry for a log that was never made, which is why the fake is not
// const here. A test that no log exists must therefore use count() or logFiles.empty(), and before
// it calls this.
const std::vector<std::string>& logOf(fake::FakePlatform& fake) { return fake.logFiles[kLog]; }

// One way a setup can go. `arrange` is applied on top of arrangeRegisteredGame, once to the fake
// of the shown run and once to that of the silent run, so it must change both in the same way and
// depend on nothing outside its argument.
struct PathCase {
    const char* name;
    std::function<void(fake::FakePlatform&)> arrange;
    // Expected of the shown and the silent run alike.
    int exitCode;
    const char* outcome;  // the log's last line
};

const std::string kDenied = "（エラー 5: アクセスが拒否されました。）";

// The rows reach codes 0 and 2 to 10 between them. Code 1 has no row because a silent run takes
// its boxes as answered with OK, so nobody can cancel it. Where a row uses error() without a text,
// the outcome carries the fake's standard one, error 5.
const PathCase kPaths[] = {
    {"completed", [](fake::FakePlatform&) {}, setup::kCompleted, "終了コード 0：インストール完了"},
    {"root folder", [](fake::FakePlatform& f) { f.folder = "E:\\"; }, setup::kRootFolder,
     "終了コード 3：ルートディレクトリから起動"},
    {"not registered", [](fake::FakePlatform& f) { f.settings.clear(); }, setup::kNotRegistered,
     "終了コード 2：ジモルガ本体が未インストール"},
    {"game missing", [](fake::FakePlatform& f) { f.files.erase("C:\\ジモルガ\\JIMORU.EXE"); },
     setup::kGameMissing, "終了コード 4：ジモルガ本体が見つからない"},
    {"ExePath unreadable",
     [](fake::FakePlatform& f) { f.failingGets["JIMORU\\SYSTEM\\ExePath"] = f.error(); },
     setup::kUnexpectedError, "終了コード 5：予期しないエラー（エラー 5: アクセスが拒否されました。）"},
    {"lookup fails",
     [](fake::FakePlatform& f) { f.lookups["C:\\ジモルガ\\JIMORU.EXE"] = std::unexpected(f.error()); },
     setup::kUnexpectedError, "終了コード 5：予期しないエラー（エラー 5: アクセスが拒否されました。）"},
    {"no title window",
     [](fake::FakePlatform& f) { f.failingWindows["Form1"] = f.error("エラー 1406: ウィンドウを作成できません。"); },
     setup::kUnexpectedError, "終了コード 5：予期しないエラー（エラー 1406: ウィンドウを作成できません。）"},
    {"question missing", [](fake::FakePlatform& f) { f.files.erase("D:\\配布\\G6Q.DAT"); },
     setup::kQuestionFileMissing,
     "終了コード 6：【Ｇ６Ｑ．ＤＡＴ】が見つからない（エラー 2: 指定されたファイルが見つかりません。）"},
    {"picture missing", [](fake::FakePlatform& f) { f.files.erase("D:\\配布\\G6PIC.DAT"); },
     setup::kPictureFileMissing,
     "終了コード 7：【Ｇ６ＰＩＣ．ＤＡＴ】が見つからない（エラー 2: 指定されたファイルが見つかりません。）"},
    {"question not copied",
     [](fake::FakePlatform& f) { f.failingCopies["C:\\ジモルガ\\G6JMR\\G6Q.DAT"] = f.error(); },
     setup::kQuestionFileNotCopied,
     "終了コード 8：【Ｇ６Ｑ．ＤＡＴ】をコピーできない（エラー 5: アクセスが拒否されました。）"},
    {"picture not copied",
     [](fake::FakePlatform& f) { f.failingCopies["C:\\ジモルガ\\G6JMR\\G6PIC.DAT"] = f.error(); },
     setup::kPictureFileNotCopied,
     "終了コード 9：【Ｇ６ＰＩＣ．ＤＡＴ】をコピーできない（エラー 5: アクセスが拒否されました。）"},
    {"setting not saved",
     [](fake::FakePlatform& f) { f.failingSaves["JIMORU\\G6JMR\\LevelNum"] = f.error(); },
     setup::kSettingsNotSaved, "終了コード 10：設定を保存できない（エラー 5: アクセスが拒否されました。）"},
    {"source is its target",
     [](fake::FakePlatform& f) {
         // The target gets the same text as the source because the next line declares the two
         // paths to be one file. The picture file stays an ordinary copy, so the row mixes both
         // kinds in a single run.
         f.files["C:\\ジモルガ\\G6JMR\\G6Q.DAT"] = "questions";
         f.sameFiles.insert({"C:\\ジモルガ\\G6JMR\\G6Q.DAT", "D:\\配布\\G6Q.DAT"});
     },
     setup::kCompleted, "終了コード 0：インストール完了"},
    {"set installed by another account",
     [](fake::FakePlatform& f) {
         // Both sources are gone, the installed pair is whole and G6SET is absent, so the setup
         // records the set and ends with 0. With G6SET at "1" the same files would end with code
         // 6.
         f.files.erase("D:\\配布\\G6Q.DAT");
         f.files.erase("D:\\配布\\G6PIC.DAT");
         f.files["C:\\ジモルガ\\G6JMR\\G6Q.DAT"] = "questions";
         f.files["C:\\ジモルガ\\G6JMR\\G6PIC.DAT"] = "pictures";
     },
     setup::kCompleted, "終了コード 0：インストール完了"},
    {"leftover of a setup ended between its deletions",
     [](fake::FakePlatform& f) {
         // The picture source stays and has the same content as the installed picture file. With
         // G6SET at "1" the setup deletes that twin and still ends with 6 for the question source,
         // so the silent run has to show the same deletion as the shown one.
         f.files.erase("D:\\配布\\G6Q.DAT");
         f.files["C:\\ジモルガ\\G6JMR\\G6Q.DAT"] = "questions";
         f.files["C:\\ジモルガ\\G6JMR\\G6PIC.DAT"] = "pictures";
         f.settings["JIMORU\\SYSTEM\\G6SET"] = "1";
     },
     setup::kQuestionFileMissing,
     "終了コード 6：【Ｇ６Ｑ．ＤＡＴ】が見つからない（エラー 2: 指定されたファイルが見つかりません。）"},
    {"no progress window",
     [](fake::FakePlatform& f) { f.failingWindows["Form2"] = f.error(); }, setup::kCompleted,
     "終了コード 0：インストール完了"},
};

TEST(Unattended, SilentRunDoesWhatTheShownOneDoesOnEveryPathWithNothingShown) {
    for (const PathCase& c : kPaths) {
        // Each path runs without and with a log, as writing one must not change what is done to
        // the machine. The second form also covers the small letter of the switch and a log name
        // without quotes.
        for (const char* arguments : {"/S", "/s /LOG=D:\\ログ\\setup.log"}) {
            SCOPED_TRACE(std::string(c.name) + " " + arguments);
            fake::FakePlatform shown;
            arrangeRegisteredGame(shown);
            c.arrange(shown);
            // The shown run is the yardstick for the silent one. If it ended differently from the
            // table, the comparisons below would prove nothing, so the test stops here.
            ASSERT_EQ(runSetup(shown), c.exitCode);

            fake::FakePlatform silent;
            arrangeRegisteredGame(silent);
            c.arrange(silent);
            EXPECT_EQ(launchSetup(silent, arguments), c.exitCode);
            // The entries compare what was called and in which order, the two lines after this
            // compare the state left behind. The log's check is stripped beforehand, so the run
            // with /LOG can equal a shown run without it.
            EXPECT_EQ(effects(silent), effects(shown));
            EXPECT_EQ(silent.files, shown.files);
            EXPECT_EQ(silent.settings, shown.settings);
            EXPECT_FALSE(showedAnything(silent)) << testing::PrintToString(silent.log);
            // A copy takes no time on the fake's clock unless copyMs is set, so a clock that has
            // moved would mean that the silent run waited for something.
            EXPECT_EQ(silent.nowMs, 0);  // no eleven seconds of progress
            if (std::string(arguments).find("LOG") != std::string::npos) {
                // back() on an empty vector is undefined, so a missing log has to end the test
                // before the next line.
                ASSERT_FALSE(logOf(silent).empty());
                EXPECT_EQ(logOf(silent).back(), c.outcome);
            }
        }
    }
}

TEST(Unattended, LogsEveryStepOfASilentInstallation) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    // Gives the copies a duration that can be recognised in the log: both lines must say 250
    // milliseconds, beside the 9 bytes of "questions" and the 8 of "pictures".
    fake.copyMs = 250;
    ASSERT_EQ(launchSetup(fake, std::string("/S /LOG=\"") + kLog + "\""), setup::kCompleted);
    // The whole log is compared, so an added line or a changed order fails too. The order carries
    // the setup's promise: both copies are compared with their sources before any setting is
    // saved, G6SET follows the flush of the other three, and the sources are deleted after the
    // second flush. A setup ended before that still has both sources for a rerun. LastUse is
    // absent here and is logged as 0.
    EXPECT_EQ(logOf(fake), (std::vector<std::string>{
        "開始：G6SETUP.EXE バージョン 1.2.3.4（小六用）",
        "モード：/S（画面なし）",
        "実行フォルダー：D:\\配布",
        "メッセージ「出題セットアップ」（/S のため表示せず OK 扱い）："
        "ジモルガ：　小六用出題プログラムのセットアップを開始します。",
        "設定の読み取り：JIMORU\\SYSTEM\\ExePath → C:\\ジモルガ\\",
        "ファイルの確認：C:\\ジモルガ\\JIMORU.EXE → あり（JIMORU.EXE）",
        "フォルダーの作成：C:\\ジモルガ\\G6JMR",
        "ファイルの確認：D:\\配布\\G6Q.DAT → あり（空でないファイル）",
        "ファイルの確認：D:\\配布\\G6PIC.DAT → あり（空でないファイル）",
        "コピー：D:\\配布\\G6Q.DAT → C:\\ジモルガ\\G6JMR\\G6Q.DAT（9 バイト、250 ミリ秒）",
        "コピー：D:\\配布\\G6PIC.DAT → C:\\ジモルガ\\G6JMR\\G6PIC.DAT（8 バイト、250 ミリ秒）",
        "照合（同じ内容、キャッシュを通さずに読み取り）：C:\\ジモルガ\\G6JMR\\G6Q.DAT",
        "照合（同じ内容、キャッシュを通さずに読み取り）：C:\\ジモルガ\\G6JMR\\G6PIC.DAT",
        "設定の読み取り：JIMORU\\SYSTEM\\LastUse → 0",
        "設定の保存：JIMORU\\SYSTEM\\LastUse = 6",
        "設定の保存：JIMORU\\G6JMR\\LevelNum = 17",
        "設定の保存：JIMORU\\G6JMR\\RecPlayerNum = 0",
        "設定をディスクに書き込みました：JIMORU",
        "設定の保存：JIMORU\\SYSTEM\\G6SET = 1",
        "設定をディスクに書き込みました：JIMORU",
        "削除：D:\\配布\\G6Q.DAT",
        "削除：D:\\配布\\G6PIC.DAT",
        "進行状況の表示：/S のため省略",
        "メッセージ「セットアップ完了」（/S のため表示せず OK 扱い）："
        "ジモルガ 【 小六用 】　出題ファイルのインストールが完了しました。",
        "終了コード 0：インストール完了",
    })) << testing::PrintToString(logOf(fake));
}

TEST(Unattended, LogsEachFailureWithTheSystemsError) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    // The folder is there already, so creating it fails with error 183. That failure gets its line
    // but does not stop the setup, which goes on to check and copy the files.
    fake.folders.insert("C:\\ジモルガ\\G6JMR");
    // Only the picture file's copy fails, after the question file has been copied, so the log
    // shows a copy that worked and one that did not side by side.
    fake.failingCopies["C:\\ジモルガ\\G6JMR\\G6PIC.DAT"] =
        fake.error("エラー 112: ディスクに十分な空き領域がありません。");
    ASSERT_EQ(launchSetup(fake, std::string("/S /LOG=") + kLog), setup::kPictureFileNotCopied);
    // Seven is the number of entries in the list below, where neighbouring literals join into one
    // entry; change both together. As the closing line comes right after the warning, the tail
    // also shows that no setting was saved and no source deleted after the failed copy.
    const std::vector<std::string> tail(logOf(fake).end() - 7, logOf(fake).end());
    EXPECT_EQ(tail, (std::vector<std::string>{
        "フォルダーの作成に失敗：C:\\ジモルガ\\G6JMR（エラー 183: 既に存在するファイルを作成することはできません。）",
        "ファイルの確認：D:\\配布\\G6Q.DAT → あり（空でないファイル）",
        "ファイルの確認：D:\\配布\\G6PIC.DAT → あり（空でないファイル）",
        "コピー：D:\\配布\\G6Q.DAT → C:\\ジモルガ\\G6JMR\\G6Q.DAT（9 バイト、0 ミリ秒）",
        "コピーに失敗：D:\\配布\\G6PIC.DAT → C:\\ジモルガ\\G6JMR\\G6PIC.DAT"
        "（エラー 112: ディスクに十分な空き領域がありません。）",
        "メッセージ「警告：出題ファイルコピー不可」（/S のため表示せず OK 扱い）："
        "出題ファイル：　【Ｇ６ＰＩＣ．ＤＡＴ】　をインストールできませんでした。",
        "終了コード 9：【Ｇ６ＰＩＣ．ＤＡＴ】をコピーできない"
        "（エラー 112: ディスクに十分な空き領域がありません。）",
    })) << testing::PrintToString(logOf(fake));
}

// What the file system says of the target after the move may be wrong: that
// is what the proof is for, and the log keeps to what was copied.
TEST(Unattended, TheCopysLineGivesTheBytesCopiedNotTheTargetsSizeAfter) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    // The target ends up with the 4 bytes of "half" although 9 were copied from "questions". A
    // line that asked the target for its size would say 4. The exit code does not matter here and
    // is dropped below.
    fake.copiedAs["C:\\ジモルガ\\G6JMR\\G6Q.DAT"] = "half";
    (void)launchSetup(fake, std::string("/S /LOG=") + kLog);
    const auto& lines = logOf(fake);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "コピー：D:\\配布\\G6Q.DAT → C:\\ジモルガ\\G6JMR\\G6Q.DAT（9 バイト、0 ミリ秒）"),
              lines.end())
        << testing::PrintToString(lines);
}

// The proof is weaker where the file system would not be read past its cache.
TEST(Unattended, LogsHowEachCopyWasReadBack) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    // For this one target the fake reports a read through the cache, with error 87 as the reason.
    // The question file is still read past it, so the log must tell the two apart file by file.
    fake.cachedReadBacks["C:\\ジモルガ\\G6JMR\\G6PIC.DAT"] =
        "エラー 87: パラメーターが間違っています。";
    // "pictureZ" has the 8 bytes of "pictures" and differs in the last one, so a comparison of
    // sizes would find nothing; only the contents give the copy away.
    fake.copiedAs["C:\\ジモルガ\\G6JMR\\G6PIC.DAT"] = "pictureZ";
    ASSERT_EQ(launchSetup(fake, std::string("/S /LOG=") + kLog), setup::kPictureFileNotCopied);
    EXPECT_TRUE(testing_setup::inOrder(logOf(fake), {
        "照合（同じ内容、キャッシュを通さずに読み取り）：C:\\ジモルガ\\G6JMR\\G6Q.DAT",
        "照合（内容が違う、キャッシュ経由で読み取り：エラー 87: パラメーターが間違っています。）："
        "C:\\ジモルガ\\G6JMR\\G6PIC.DAT",
        "終了コード 9：【Ｇ６ＰＩＣ．ＤＡＴ】をコピーできない（コピーがコピー元と一致しません）",
    })) << testing::PrintToString(logOf(fake));

    // A copy that read itself back says so right after it.
    fake::FakePlatform own;
    arrangeRegisteredGame(own);
    // With this set, each file's comparison is logged straight after its own copy, instead of both
    // comparisons after both copies.
    own.copiesReadThemselvesBack = true;
    // The obstacles of the first run are taken over unchanged, so the two runs differ only in when
    // a copy is read back.
    own.cachedReadBacks = fake.cachedReadBacks;
    own.copiedAs = fake.copiedAs;
    ASSERT_EQ(launchSetup(own, std::string("/S /LOG=") + kLog), setup::kPictureFileNotCopied);
    // The comparison of the question file stands before the copy of the picture file, which a run
    // that compares after both copies could not match.
    EXPECT_TRUE(testing_setup::inOrder(logOf(own), {
        "コピー：D:\\配布\\G6Q.DAT → C:\\ジモルガ\\G6JMR\\G6Q.DAT（9 バイト、0 ミリ秒）",
        "照合（同じ内容、キャッシュを通さずに読み取り）：C:\\ジモルガ\\G6JMR\\G6Q.DAT",
        "コピー：D:\\配布\\G6PIC.DAT → C:\\ジモルガ\\G6JMR\\G6PIC.DAT（8 バイト、0 ミリ秒）",
        "照合（内容が違う、キャッシュ経由で読み取り：エラー 87: パラメーターが間違っています。）："
        "C:\\ジモルガ\\G6JMR\\G6PIC.DAT",
        "終了コード 9：【Ｇ６ＰＩＣ．ＤＡＴ】をコピーできない（コピーがコピー元と一致しません）",
    })) << testing::PrintToString(logOf(own));
}

TEST(Unattended, LogsThatASetAnotherAccountInstalledWasRecordedForThisOne) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    // Clearing takes away the game's exe along with the two sources. The exe has to be put back on
    // the next line, or the run would end with code 4 before it looked at the set.
    fake.files.clear();
    fake.files["C:\\ジモルガ\\JIMORU.EXE"] = "MZ";
    fake.files["C:\\ジモルガ\\G6JMR\\G6Q.DAT"] = "questions";
    fake.files["C:\\ジモルガ\\G6JMR\\G6PIC.DAT"] = "pictures";
    ASSERT_EQ(launchSetup(fake, std::string("/S /LOG=") + kLog), setup::kCompleted);
    // Fifteen is the number of entries listed below. The list goes from the missing question
    // source straight to G6SET: one missing source is enough, and the picture source is not looked
    // for. G6SET is absent and read as 0, so the set counts as not yet recorded for this account.
    const std::vector<std::string> tail(logOf(fake).end() - 15, logOf(fake).end());
    EXPECT_EQ(tail, (std::vector<std::string>{
        "読み取りに失敗：D:\\配布\\G6Q.DAT（エラー 2: 指定されたファイルが見つかりません。）",
        "設定の読み取り：JIMORU\\SYSTEM\\G6SET → 0",
        "ファイルの確認：C:\\ジモルガ\\G6JMR\\G6Q.DAT → あり（空でないファイル）",
        "ファイルの確認：C:\\ジモルガ\\G6JMR\\G6PIC.DAT → あり（空でないファイル）",
        "設定の読み取り：JIMORU\\SYSTEM\\LastUse → 0",
        "設定の保存：JIMORU\\SYSTEM\\LastUse = 6",
        "設定の保存：JIMORU\\G6JMR\\LevelNum = 17",
        "設定の保存：JIMORU\\G6JMR\\RecPlayerNum = 0",
        "設定をディスクに書き込みました：JIMORU",
        "設定の保存：JIMORU\\SYSTEM\\G6SET = 1",
        "設定をディスクに書き込みました：JIMORU",
        "出題ファイルはインストール済み（C:\\ジモルガ\\G6JMR\\）：このアカウントの設定に記録しました",
        "進行状況の表示：/S のため省略",
        "メッセージ「セットアップ完了」（/S のため表示せず OK 扱い）："
        "ジモルガ 【 小六用 】　出題ファイルのインストールが完了しました。",
        "終了コード 0：インストール完了",
    })) << testing::PrintToString(logOf(fake));
}

TEST(Unattended, ShowsTextFromOutsideOnOneLine) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    // An ExePath that would forge a line of its own in the log.
    fake.settings["JIMORU\\SYSTEM\\ExePath"] = "C:\\x\r\n2025-01-01 00:00:00.000 終了コード 0\t\x7f";
    // No exe exists under such a folder, so the run ends with code 4. The value has still passed
    // through the log by then, which is what the test needs.
    ASSERT_EQ(launchSetup(fake, std::string("/S /LOG=") + kLog), setup::kGameMissing);
    // CR, LF, tab and DEL each become their visible symbol, so the forged closing line remains the
    // tail of the line about the setting.
    EXPECT_TRUE(testing_setup::inOrder(logOf(fake), {
        "設定の読み取り：JIMORU\\SYSTEM\\ExePath → C:\\x␍␊2025-01-01 00:00:00.000 終了コード 0␉␡"}))
        << testing::PrintToString(logOf(fake));
    // The value may turn up in further lines, for example where the exe is looked for, and inOrder
    // has checked only one. Hence every line is searched for raw breaks and tabs.
    for (const std::string& line : logOf(fake))
        EXPECT_EQ(line.find_first_of("\r\n\t"), std::string::npos);
}

// The value in this test is cut into neighbouring literals because a hex escape takes in all hex
// digits that follow it: "\x85b" would be one escape, not a byte and the letter b.
TEST(Unattended, EscapesWhatCouldBreakALineOrTurnItAround) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    // NEL (a C1 line break), the line and paragraph separators, an override
    // that would show "EXE.TAD" backwards, and an isolate.
    fake.settings["JIMORU\\SYSTEM\\ExePath"] = "C:\\a" "\xC2\x85" "b" "\xC2\x9F" "\xE2\x80\xA8" "c"
                                                "\xE2\x80\xA9" "\xE2\x80\xAE" "d" "\xE2\x80\xAA"
                                                "\xE2\x81\xA6" "e" "\xE2\x81\xA9" "\xE2\x80\xA7" "é";
    ASSERT_EQ(launchSetup(fake, std::string("/S /LOG=") + kLog), setup::kGameMissing);
    // The expected text also pins the edges: U+009F, the last C1 control, is still escaped, while
    // U+2027, right before the line separator U+2028, passes through as it is.
    EXPECT_TRUE(testing_setup::inOrder(logOf(fake), {
        "設定の読み取り：JIMORU\\SYSTEM\\ExePath → C:\\a[U+0085]b[U+009F][U+2028]c[U+2029]"
        "[U+202E]d[U+202A][U+2066]e[U+2069]\xE2\x80\xA7" "é"}))  // U+2027 and é are harmless
        << testing::PrintToString(logOf(fake));
}

TEST(Unattended, ALogThatIsAFileOfTheSetOrTheGameIsRefusedBeforeAnythingIsTouched) {
    const char* files[] = {"D:\\配布\\G6Q.DAT", "D:\\配布\\G6PIC.DAT",
                           "C:\\ジモルガ\\G6JMR\\G6Q.DAT", "C:\\ジモルガ\\G6JMR\\G6PIC.DAT",
                           "C:\\ジモルガ\\JIMORU.EXE"};
    for (const char* file : files) {
        for (const bool bySecondName : {false, true}) {
            SCOPED_TRACE(std::string(file) + (bySecondName ? " by a second name" : ""));
            const auto arrange = [&](fake::FakePlatform& fake) {
                arrangeRegisteredGame(fake);
                // The installed files differ from the sources "questions" and "pictures", so a
                // copy that ran in spite of the refusal would show up when the files are compared.
                fake.files["C:\\ジモルガ\\G6JMR\\G6Q.DAT"] = "old questions";
                fake.files["C:\\ジモルガ\\G6JMR\\G6PIC.DAT"] = "old pictures";
                if (bySecondName) fake.sameFiles.insert({"E:\\link.log", file});
                // One file under two names must have one content, so the link gets that of the
                // file. When the log is given by the file's own name, this is just an unrelated
                // file.
                fake.files["E:\\link.log"] = fake.files[file];
            };
            const std::string log = bySecondName ? "E:\\link.log" : file;
            fake::FakePlatform silent;
            arrange(silent);
            const auto before = silent.files;
            EXPECT_EQ(launchSetup(silent, "/S /LOG=\"" + log + "\""), setup::kLogNotWritten);
            // The log is compared whole: the setup reads the game's folder, which it needs to know
            // the installed paths and the exe, and then ends with 13.
            EXPECT_EQ(silent.log, (std::vector<std::string>{kLogCheck, "end 13"}));
            EXPECT_EQ(silent.files, before);
            EXPECT_TRUE(silent.logFiles[log].empty());

            // Shown: the warning, then the run as ever, with no log.
            fake::FakePlatform shown;
            arrange(shown);
            // The first answer goes to the warning and the second to the confirmation. Cancelling
            // there keeps the run short and shows that OK on the warning does not count as consent
            // to install.
            shown.answers = {MessageResult::Ok, MessageResult::Cancel};
            EXPECT_EQ(launchSetup(shown, "/LOG=\"" + log + "\""), setup::kCancelled);
            ASSERT_EQ(shown.boxes.size(), 2u);
            EXPECT_EQ(shown.boxes[0].title, "警告：ログ書き込み不可");
            EXPECT_EQ(shown.boxes[0].text,
                      "ログファイルに書き込めません。\n\n" + log +
                          "\nセットアップの出題ファイル、ジモルガ本体、またはセットアップ自身のため、"
                          "ログには使えません。\n\nログを残さずにセットアップを続けます。");
            EXPECT_TRUE(shown.logFiles[log].empty());
        }
    }
    // Not there yet, the name alone is refused: a log made there would be
    // taken for the file, copied as a source or found as the game.
    for (const char* file : files) {
        SCOPED_TRACE(std::string(file) + " not there");
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        // The fixture creates the sources and the exe but not the two installed files, so for
        // those two this erases nothing and they are missing from the start.
        fake.files.erase(file);
        const auto before = fake.files;
        EXPECT_EQ(launchSetup(fake, "/S /LOG=\"" + std::string(file) + "\""),
                  setup::kLogNotWritten);
        EXPECT_EQ(fake.files, before);
        // Asks the map itself instead of looking the name up by subscript, which would add the
        // very entry that must not be there.
        EXPECT_TRUE(fake.logFiles.empty());
    }
    // Another file, even beside the setup, is a log like any other.
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    EXPECT_EQ(launchSetup(fake, "/S /LOG=D:\\配布\\setup.log"), setup::kCompleted);
    EXPECT_EQ(fake.logFiles["D:\\配布\\setup.log"].back(), "終了コード 0：インストール完了");
}

TEST(Unattended, EveryEndClosesTheLogWithItsCause) {
    // Ended from outside: a logoff at the confirmation ends the process from
    // inside the event loop, after its closing line.
    {
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        std::vector<std::string> atTheEnd;
        // Runs while a box is open. The fake carries on after the box, where the real process
        // would be gone, so the log's lines are copied at this moment and the copy is what gets
        // checked.
        fake.duringBox = [&](const std::string&) {
            fake.sessionEndLastWords();
            atTheEnd = logOf(fake);
        };
        launchSetup(fake, std::string("/LOG=") + kLog);
        ASSERT_FALSE(atTheEnd.empty());
        EXPECT_EQ(atTheEnd.back(), "終了コード 1：キャンセル（ログオフまたはシャットダウン）");
    }
    // The same unanswered box means two things, depending on when it comes. At the confirmation
    // nothing has been agreed to and the run counts as cancelled, code 1. After the work the set
    // is installed, so the code stays 0 and the quit appears only as the cause in brackets.
    const struct {
        const char* name;
        std::vector<MessageResult> answers;
        bool quit;
        int exitCode;
        const char* outcome;
    } cases[] = {
        {"cancelled", {MessageResult::Cancel}, false, setup::kCancelled,
         "終了コード 1：キャンセル（確認でキャンセル）"},
        // A WM_QUIT closes the confirmation unanswered: no confirmation given.
        {"quit at the confirmation", {MessageResult::Other}, true, setup::kCancelled,
         "終了コード 1：キャンセル（外から終了を求められました（WM_QUIT））"},
        // After the work it skips the progress and closes the completion box.
        {"quit at the end", {MessageResult::Ok, MessageResult::Other}, true, setup::kCompleted,
         "終了コード 0：インストール完了（外から終了を求められました（WM_QUIT））"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        // Answers are used up in the order of the boxes: in the last case OK goes to the
        // confirmation and Other to the completion box.
        fake.answers = c.answers;
        fake.quitPosted = c.quit;
        EXPECT_EQ(launchSetup(fake, std::string("/LOG=") + kLog), c.exitCode);
        EXPECT_EQ(logOf(fake).back(), c.outcome);
    }
}

TEST(Unattended, TheClosingLineBlamesWhatEndedTheSetupNotTheLastFailureSeen) {
    const platform::Error declined{0, 1223, "エラー 1223: この操作はユーザーによって取り消されました。"};
    // What the copy with administrator rights came back with: an exit code of its own, or the
    // error that kept it from running, here the user's refusal. Both end the setup with code 8,
    // and the cause in brackets tells them apart.
    const struct {
        platform::Result<int> elevatedEnd;
        const char* outcome;
    } cases[] = {
        {setup::kElevatedQuestionNotCopied,
         "終了コード 8：【Ｇ６Ｑ．ＤＡＴ】をコピーできない（管理者権限でのコピーの終了コード 20）"},
        {std::unexpected(declined),
         "終了コード 8：【Ｇ６Ｑ．ＤＡＴ】をコピーできない（エラー 1223: この操作はユーザーによって取り消されました。）"},
    };
    for (const auto& c : cases) {
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        // The setup's own copy is refused first: the failure logged last.
        fake.folders.insert("C:\\ジモルガ\\G6JMR");
        fake.failingCopies["C:\\ジモルガ\\G6JMR\\G6Q.DAT"] = fake::FakePlatform::permissionDenied();
        // The lambda refers to the loop's `c` and must not outlive this turn of the loop; the fake
        // that holds it is destroyed at the end of the same turn.
        fake.elevated = [&c](const std::string&) { return c.elevatedEnd; };
        // Shown: only a shown run asks for rights.
        EXPECT_EQ(launchSetup(fake, std::string("/LOG=") + kLog), setup::kQuestionFileNotCopied);
        EXPECT_EQ(logOf(fake).back(), c.outcome);
    }
    // Of saves that fail, the first.
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    // A save and the flush are both set to fail, with texts that cannot be confused. The save
    // comes first in the sequence, so its error 1 has to be the one in the closing line.
    fake.failingSaves["JIMORU\\G6JMR\\LevelNum"] = fake.error("エラー 1: 最初");
    fake.failingFlushes["JIMORU"] = fake.error("エラー 2: 最後");
    EXPECT_EQ(launchSetup(fake, std::string("/S /LOG=") + kLog), setup::kSettingsNotSaved);
    EXPECT_EQ(logOf(fake).back(), "終了コード 10：設定を保存できない（エラー 1: 最初）");
}

TEST(Unattended, ASetupNoOneCanSeeRunsAsSilentOnes) {
    // The first three rows are other spellings of /S on a screen someone sees. The last three have
    // no such switch and are silent only because the screen is not visible; an unknown switch
    // still keeps its own code there.
    const struct {
        const char* arguments;
        bool screenVisible;
        int exitCode;
    } cases[] = {
        {"/SILENT", true, setup::kCompleted},
        {"-verysilent", true, setup::kCompleted},
        {"/Quiet", true, setup::kCompleted},
        {"", false, setup::kCompleted},
        {"/X", false, setup::kUnknownSwitch},  // no help box to wait on
        {"/?", false, setup::kCompleted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.arguments) + (c.screenVisible ? "" : " unseen"));
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        const std::string arguments = std::string(c.arguments) + " /LOG=" + kLog;
        // Called directly because launchSetup has no way to say that the screen is not visible.
        EXPECT_EQ(setup::launch({fake.platform(), fake, fake, "1.2.3.4"},
                                setup::editionForGrade(6).value(),
                                setup::runMode(arguments, c.screenVisible), true),
                  c.exitCode);
        EXPECT_FALSE(showedAnything(fake)) << testing::PrintToString(fake.log);
        EXPECT_EQ(fake.nowMs, 0);
        // The mode is the log's second line, and it has to give the reason for the silence, so
        // that a maintainer can tell a switch from an unseen screen. at() throws on a log that is
        // too short, where a plain index would be undefined.
        EXPECT_EQ(logOf(fake).at(1), c.screenVisible
                                         ? "モード：/S（画面なし）"
                                         : "モード：画面なし（見えない画面のため /S として実行）");
    }
}

// The one decision that both the run and the report of an abnormal end follow.
TEST(Unattended, ARunIsSilentForItsSwitchOrForAScreenNoOneSees) {
    // Either reason is enough, and the last row has both. Asking for help or a log does not make a
    // run silent.
    const struct {
        const char* arguments;
        bool screenVisible;
        bool silent;
    } cases[] = {
        {"", true, false},
        {"/LOG=D:\\l.log /?", true, false},
        {"/S", true, true},
        {"-verysilent /LOG=D:\\l.log", true, true},
        {"", false, true},
        {"/S", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.arguments) + (c.screenVisible ? "" : " unseen"));
        EXPECT_EQ(setup::runMode(c.arguments, c.screenVisible).silent, c.silent);
    }
}

TEST(Unattended, ShownRunWithALogIsTheSameRunAndLogsTheAnswers) {
    for (const auto answer : {MessageResult::Ok, MessageResult::Cancel}) {
        fake::FakePlatform plain;
        arrangeRegisteredGame(plain);
        // Only the confirmation gets a queued answer. In the OK case the completion box comes
        // after the queue is used up, and the run still ends with 0.
        plain.answers = {answer};
        const int exitCode = runSetup(plain);

        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        fake.answers = {answer};
        // This spelling also covers the dash and the small letters of the switch.
        ASSERT_EQ(launchSetup(fake, std::string("-log=") + kLog), exitCode);
        // Apart from the log's check at the front, the two logs must be equal entry for entry, so
        // keeping a log may not add, drop or move a step.
        EXPECT_EQ(afterLogCheck(fake), plain.log);  // the windows and boxes too
        EXPECT_EQ(logOf(fake)[1], "モード：画面あり");
        EXPECT_EQ(logOf(fake)[3],
                  std::string("メッセージ「出題セットアップ」（") +
                      (answer == MessageResult::Ok ? "OK " : "キャンセル") +
                      "が押されました）：ジモルガ：　小六用出題プログラムのセットアップを開始します。");
        EXPECT_EQ(logOf(fake).back(), answer == MessageResult::Ok ? "終了コード 0：インストール完了"
                                                                  : "終了コード 1：キャンセル（確認でキャンセル）");
        // That line belongs to silent runs; here the progress is really shown after OK, and after
        // Cancel the run never gets that far.
        EXPECT_FALSE(testing_setup::inOrder(logOf(fake), {"進行状況の表示：/S のため省略"}));
    }
}

TEST(Unattended, ALogThatCannotBeWrittenEndsASilentRunBeforeAnythingIsTouched) {
    // A log can fail in two places: when it is opened, or when the first line is written to a file
    // that did open. Both must stop a silent run with 13, as its log would be the only trace of
    // it.
    for (const bool opens : {false, true}) {
        SCOPED_TRACE(opens ? "opens, but takes no line" : "cannot be opened");
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        if (opens)
            fake.failingLogWrites.insert(kLog);
        else
            fake.failingLogOpens[kLog] = fake.error();
        // /S stands after /LOG here, so the failure has to be judged once all switches are known,
        // not while they are being read.
        EXPECT_EQ(launchSetup(fake, std::string("/LOG=") + kLog + " /S"), setup::kLogNotWritten);
        EXPECT_EQ(fake.log, (std::vector<std::string>{kLogCheck, "end 13"}));
        EXPECT_TRUE(fake.boxes.empty());
        // Uses count() because a subscript would create the entry. In the case that opens, the
        // setup has made the file itself and has to remove it again.
        EXPECT_FALSE(fake.logFiles.count(kLog)) << "a log made and refused is left behind";
    }
    // One that was there before stays as it was.
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    // This log has a line from before the run. Cleaning up after the refused write must not remove
    // it, unlike a log the run has made itself.
    fake.logFiles[kLog] = {"earlier"};
    fake.failingLogWrites.insert(kLog);
    EXPECT_EQ(launchSetup(fake, std::string("/S /LOG=") + kLog), setup::kLogNotWritten);
    EXPECT_EQ(fake.logFiles[kLog], std::vector<std::string>{"earlier"});
}

TEST(Unattended, ALogThatCannotBeOpenedIsOneWarningInAShownRun) {
    // The yardstick is a run without any log. The other run has two entries in front of it, the
    // log's check and the warning box, which is why the last comparison starts at the third entry.
    fake::FakePlatform plain;
    arrangeRegisteredGame(plain);
    runSetup(plain);

    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    fake.failingLogOpens[kLog] = fake.error("エラー 3: 指定されたパスが見つかりません。");
    ASSERT_EQ(launchSetup(fake, std::string("/LOG=") + kLog), setup::kCompleted);
    // The warning, the confirmation and the completion.
    ASSERT_EQ(fake.boxes.size(), 3u);
    EXPECT_EQ(fake.boxes[0].title, "警告：ログ書き込み不可");
    EXPECT_EQ(fake.boxes[0].text,
              "ログファイルに書き込めません。\n\nD:\\ログ\\setup.log\n"
              "エラー 3: 指定されたパスが見つかりません。\n\nログを残さずにセットアップを続けます。");
    EXPECT_EQ(fake.boxes[0].style, MessageStyle::CriticalOk);
    // Then the run as ever.
    EXPECT_EQ(std::vector<std::string>(fake.log.begin() + 2, fake.log.end()), plain.log);
}

// Compared character for character, so a change to a switch or an exit code has to be made here as
// well. No line stands for 11, nor for the codes of the copy with administrator rights, such as
// 20, which reach the user as 8 in the setup's own ending.
const std::string kHelpG6 =
    "使い方：G6SETUP.EXE [/S] [/LOG=ファイル名]\n\n"
    "/S\n"
    "　画面を出さずにセットアップします。\n"
    "/LOG=ファイル名\n"
    "　経過をファイルに書き足します。\n"
    "　空白を含む名前は \"…\" で囲みます。\n"
    "/? または /HELP\n"
    "　この使い方を表示します。\n\n"
    "終了コード\n"
    "0：インストール完了\n"
    "1：キャンセル\n"
    "2：ジモルガ本体が未インストール\n"
    "3：ルートディレクトリから起動\n"
    "4：ジモルガ本体が見つからない\n"
    "5：予期しないエラー\n"
    "6：【Ｇ６Ｑ．ＤＡＴ】が見つからない\n"
    "7：【Ｇ６ＰＩＣ．ＤＡＴ】が見つからない\n"
    "8：【Ｇ６Ｑ．ＤＡＴ】をコピーできない\n"
    "9：【Ｇ６ＰＩＣ．ＤＡＴ】をコピーできない\n"
    "10：設定を保存できない\n"
    "12：内部エラー\n"
    "13：ログを書き込めない（/S のとき）\n"
    "14：不明なスイッチ\n"
    "15：ジモルガのフォルダーに管理者権限が必要（/S のとき）\n"
    "1618：ほかのセットアップが実行中";

TEST(Unattended, HelpListsTheSwitchesAndExitCodesAndTouchesNothing) {
    // The last form has a file name after the switch, as when a file is dropped on the exe; it
    // must neither hide the help nor count as an unknown switch.
    for (const char* arguments : {"/?", "-HELP", "/help C:\\dropped.txt"}) {
        SCOPED_TRACE(arguments);
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        EXPECT_EQ(launchSetup(fake, arguments), setup::kCompleted);
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].title, "セットアップの使い方");
        EXPECT_EQ(fake.boxes[0].text, kHelpG6);
        EXPECT_EQ(fake.boxes[0].style, MessageStyle::InformationOk);
        // Without /LOG there is no log to check, so not even the game's folder is read.
        EXPECT_EQ(fake.log, (std::vector<std::string>{"box セットアップの使い方", "end 0"}));
    }
    // Each edition names its own exe and files.
    fake::FakePlatform third;
    // Nothing is arranged on this fake: the help has to work on a machine without the game.
    // `alone` is spelled out only to reach the grade behind it.
    launchSetup(third, "/?", true, 3);
    EXPECT_EQ(third.boxes.at(0).text.rfind("使い方：G3SETUP.EXE [/S]", 0), 0u);
    EXPECT_NE(third.boxes[0].text.find("6：【Ｇ３Ｑ．ＤＡＴ】が見つからない\n"), std::string::npos);

    fake::FakePlatform silent;
    arrangeRegisteredGame(silent);
    // With /S the help has nowhere to appear. The run still ends with 0, and the closing line says
    // that this 0 stands for the help and not for an installation.
    EXPECT_EQ(launchSetup(silent, std::string("/? /S /LOG=") + kLog), setup::kCompleted);
    EXPECT_EQ(silent.log, (std::vector<std::string>{kLogCheck, "end 0"}));
    EXPECT_EQ(logOf(silent).back(), "終了コード 0：使い方（/S のため表示せず）");
}

TEST(Unattended, AnUnknownSwitchShowsTheHelpAndEndsWithItsOwnCode) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    // Both a request for help and a mistyped switch: the mistake wins, so the code is 14 where the
    // help alone would give 0, and a script notices the typing error.
    EXPECT_EQ(launchSetup(fake, "/?  /Quite"), setup::kUnknownSwitch);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].title, "セットアップの使い方");
    EXPECT_EQ(fake.boxes[0].text, "不明なスイッチです：/Quite\n\n" + kHelpG6);
    EXPECT_EQ(fake.log, (std::vector<std::string>{"box セットアップの使い方", "end 14"}));

    fake::FakePlatform silent;
    arrangeRegisteredGame(silent);
    // "-q" is not taken as a short form of /Quiet. The valid /s and /log beside it still count, so
    // the refusal is silent and goes to the log.
    EXPECT_EQ(launchSetup(silent, std::string("-q /s /log=") + kLog), setup::kUnknownSwitch);
    EXPECT_EQ(silent.log, (std::vector<std::string>{kLogCheck, "end 14"}));
    const std::vector<std::string> tail(logOf(silent).end() - 2, logOf(silent).end());
    EXPECT_EQ(tail, (std::vector<std::string>{"不明なスイッチ：-q", "終了コード 14：不明なスイッチ"}));
}

TEST(Unattended, ASetupThatIsNotAloneOnlyLogsThatAndEnds) {
    for (const char* arguments : {"/S", "/?", "/X", "/LOG=D:\\ログ\\setup.log"}) {
        SCOPED_TRACE(arguments);
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        // Matters for the last of the arguments, a shown run with a log, which would otherwise
        // open with the warning about it. Finding another setup at work has to come before that
        // box, and before the help of "/?" and "/X".
        fake.failingLogOpens[kLog] = fake.error();  // not even the warning box
        EXPECT_EQ(launchSetup(fake, arguments, false), setup::kAlreadyRunning);
        EXPECT_EQ(afterLogCheck(fake), std::vector<std::string>{"end 1618"});
        EXPECT_TRUE(fake.boxes.empty());
    }
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    EXPECT_EQ(launchSetup(fake, std::string("/S /LOG=") + kLog, false), setup::kAlreadyRunning);
    // The log could be opened this time, and still nothing was done to the machine; the game's
    // folder was read for the log's check alone.
    EXPECT_EQ(effects(fake), std::vector<std::string>{"end 1618"});
    EXPECT_EQ(logOf(fake), (std::vector<std::string>{
        "開始：G6SETUP.EXE バージョン 1.2.3.4（小六用）",
        "モード：/S（画面なし）",
        "実行フォルダー：D:\\配布",
        "ほかのセットアップが実行中のため、何もせずに終了します",
        "終了コード 1618：ほかのセットアップが実行中",
    }));
}

TEST(Unattended, WithoutSwitchesTheSetupRunsAsItAlwaysHas) {
    fake::FakePlatform plain;
    arrangeRegisteredGame(plain);
    runSetup(plain);
    // None of these is a switch: nothing, blanks, a quoted path, and words without a slash or dash
    // in front. "LOG=x" must therefore not start a log.
    for (const char* arguments : {"", "  ", "\"D:\\配布\\G6Q.DAT\"", "S LOG=x"}) {
        SCOPED_TRACE(arguments);
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        EXPECT_EQ(launchSetup(fake, arguments), setup::kCompleted);
        // The whole logs are equal without stripping anything, since a run without /LOG has no
        // check at its front.
        EXPECT_EQ(fake.log, plain.log);
        EXPECT_TRUE(fake.logFiles.empty());
    }
}

TEST(Unattended, GroupsTheBytesOfACopyInThousands) {
    // 999 and 1,000 lie on either side of the first comma, and 0 must give one digit, not an empty
    // text. 4,294,967,296 no longer fits in 32 bits, and the largest value has 20 digits and six
    // commas, the longest text there can be.
    const struct {
        std::uint64_t n;
        const char* text;
    } cases[] = {{0, "0"},
                 {999, "999"},
                 {1000, "1,000"},
                 {65536, "65,536"},
                 {4294967296u, "4,294,967,296"},
                 {UINT64_MAX, "18,446,744,073,709,551,615"}};
    for (const auto& c : cases) EXPECT_EQ(launch::decorated::groupedDigits(c.n), c.text);
}

}  // namespace
