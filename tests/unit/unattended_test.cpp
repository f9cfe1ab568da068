// The switches against the fake: /S runs the one sequence with nothing shown,
// /LOG writes what happened, /? and an unknown switch show the help.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "platform/unattended/logging.h"
#include "setup/exit_codes.h"
#include "setup/launch.h"
#include "setup_fixture.h"

namespace {

using platform::MessageResult;
using platform::MessageStyle;
using testing_setup::arrangeRegisteredGame;
using testing_setup::logged;
using testing_setup::runSetup;
using testing_setup::setting;

constexpr char kLog[] = "D:\\ログ\\setup.log";

int launchSetup(fake::FakePlatform& fake, const std::string& arguments, bool alone = true,
                int grade = 6) {
    const int exitCode = setup::launch({fake.platform(), fake, fake, "1.2.3.4"},
                                       setup::editionForGrade(grade).value(), arguments, alone);
    fake.log.push_back("end " + std::to_string(exitCode));
    return exitCode;
}

// What the setup does to the machine, in order, without what it shows.
std::vector<std::string> effects(const fake::FakePlatform& fake) {
    std::vector<std::string> done;
    for (const std::string& line : fake.log)
        for (const char* kind : {"get ", "save ", "find ", "mkdir ", "copy ", "delete ", "end "})
            if (line.rfind(kind, 0) == 0) done.push_back(line);
    return done;
}

bool showedAnything(const fake::FakePlatform& fake) {
    return !fake.boxes.empty() || logged(fake, "show ") || logged(fake, "modal ") ||
           logged(fake, "activate ");
}

const std::vector<std::string>& logOf(fake::FakePlatform& fake) { return fake.logFiles[kLog]; }

struct PathCase {
    const char* name;
    std::function<void(fake::FakePlatform&)> arrange;
    int exitCode;
    const char* outcome;  // the log's last line
};

const std::string kDenied = "（エラー 5: アクセスが拒否されました。）";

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
         f.files["C:\\ジモルガ\\G6JMR\\G6Q.DAT"] = "questions";
         f.sameFiles.insert({"C:\\ジモルガ\\G6JMR\\G6Q.DAT", "D:\\配布\\G6Q.DAT"});
     },
     setup::kCompleted, "終了コード 0：インストール完了"},
    {"no progress window",
     [](fake::FakePlatform& f) { f.failingWindows["Form2"] = f.error(); }, setup::kCompleted,
     "終了コード 0：インストール完了"},
};

TEST(Unattended, SilentRunDoesWhatTheShownOneDoesOnEveryPathWithNothingShown) {
    for (const PathCase& c : kPaths) {
        for (const char* arguments : {"/S", "/s /LOG=D:\\ログ\\setup.log"}) {
            SCOPED_TRACE(std::string(c.name) + " " + arguments);
            fake::FakePlatform shown;
            arrangeRegisteredGame(shown);
            c.arrange(shown);
            ASSERT_EQ(runSetup(shown), c.exitCode);

            fake::FakePlatform silent;
            arrangeRegisteredGame(silent);
            c.arrange(silent);
            EXPECT_EQ(launchSetup(silent, arguments), c.exitCode);
            EXPECT_EQ(effects(silent), effects(shown));
            EXPECT_EQ(silent.files, shown.files);
            EXPECT_EQ(silent.settings, shown.settings);
            EXPECT_FALSE(showedAnything(silent)) << testing::PrintToString(silent.log);
            EXPECT_EQ(silent.nowMs, 0);  // no eleven seconds of progress
            if (std::string(arguments).find("LOG") != std::string::npos) {
                ASSERT_FALSE(logOf(silent).empty());
                EXPECT_EQ(logOf(silent).back(), c.outcome);
            }
        }
    }
}

TEST(Unattended, LogsEveryStepOfASilentInstallation) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    fake.copyMs = 250;
    ASSERT_EQ(launchSetup(fake, std::string("/S /LOG=\"") + kLog + "\""), setup::kCompleted);
    EXPECT_EQ(logOf(fake), (std::vector<std::string>{
        "開始：G6SETUP.EXE バージョン 1.2.3.4（小六用）",
        "モード：/S（画面なし）",
        "実行フォルダー：D:\\配布",
        "メッセージ「出題セットアップ」（/S のため表示せず OK 扱い）："
        "ジモルガ：　小六用出題プログラムのセットアップを開始します。",
        "設定の読み取り：JIMORU\\SYSTEM\\ExePath → C:\\ジモルガ\\",
        "ファイルの確認：C:\\ジモルガ\\JIMORU.EXE → あり（JIMORU.EXE）",
        "フォルダーの作成：C:\\ジモルガ\\G6JMR",
        "コピー：D:\\配布\\G6Q.DAT → C:\\ジモルガ\\G6JMR\\G6Q.DAT（9 バイト、250 ミリ秒）",
        "コピー：D:\\配布\\G6PIC.DAT → C:\\ジモルガ\\G6JMR\\G6PIC.DAT（8 バイト、250 ミリ秒）",
        "照合（同じ内容）：D:\\配布\\G6Q.DAT = C:\\ジモルガ\\G6JMR\\G6Q.DAT",
        "照合（同じ内容）：D:\\配布\\G6PIC.DAT = C:\\ジモルガ\\G6JMR\\G6PIC.DAT",
        "設定の保存：JIMORU\\SYSTEM\\G6SET = 1",
        "設定の読み取り：JIMORU\\SYSTEM\\LastUse → 0",
        "設定の保存：JIMORU\\SYSTEM\\LastUse = 6",
        "設定の保存：JIMORU\\G6JMR\\LevelNum = 17",
        "設定の保存：JIMORU\\G6JMR\\RecPlayerNum = 0",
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
    fake.folders.insert("C:\\ジモルガ\\G6JMR");
    fake.failingCopies["C:\\ジモルガ\\G6JMR\\G6PIC.DAT"] =
        fake.error("エラー 112: ディスクに十分な空き領域がありません。");
    ASSERT_EQ(launchSetup(fake, std::string("/S /LOG=") + kLog), setup::kPictureFileNotCopied);
    const std::vector<std::string> tail(logOf(fake).end() - 5, logOf(fake).end());
    EXPECT_EQ(tail, (std::vector<std::string>{
        "フォルダーの作成に失敗：C:\\ジモルガ\\G6JMR（エラー 183: 既に存在するファイルを作成することはできません。）",
        "コピー：D:\\配布\\G6Q.DAT → C:\\ジモルガ\\G6JMR\\G6Q.DAT（9 バイト、0 ミリ秒）",
        "コピーに失敗：D:\\配布\\G6PIC.DAT → C:\\ジモルガ\\G6JMR\\G6PIC.DAT"
        "（エラー 112: ディスクに十分な空き領域がありません。）",
        "メッセージ「警告：出題ファイルコピー不可」（/S のため表示せず OK 扱い）："
        "出題ファイル：　【Ｇ６ＰＩＣ．ＤＡＴ】　をインストールできませんでした。",
        "終了コード 9：【Ｇ６ＰＩＣ．ＤＡＴ】をコピーできない"
        "（エラー 112: ディスクに十分な空き領域がありません。）",
    })) << testing::PrintToString(logOf(fake));
}

TEST(Unattended, ShowsTextFromOutsideOnOneLine) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    // An ExePath that would forge a line of its own in the log.
    fake.settings["JIMORU\\SYSTEM\\ExePath"] = "C:\\x\r\n2025-01-01 00:00:00.000 終了コード 0\t\x7f";
    ASSERT_EQ(launchSetup(fake, std::string("/S /LOG=") + kLog), setup::kGameMissing);
    EXPECT_TRUE(testing_setup::inOrder(logOf(fake), {
        "設定の読み取り：JIMORU\\SYSTEM\\ExePath → C:\\x␍␊2025-01-01 00:00:00.000 終了コード 0␉␡"}))
        << testing::PrintToString(logOf(fake));
    for (const std::string& line : logOf(fake))
        EXPECT_EQ(line.find_first_of("\r\n\t"), std::string::npos);
}

TEST(Unattended, ShownRunWithALogIsTheSameRunAndLogsTheAnswers) {
    for (const auto answer : {MessageResult::Ok, MessageResult::Cancel}) {
        fake::FakePlatform plain;
        arrangeRegisteredGame(plain);
        plain.answers = {answer};
        const int exitCode = runSetup(plain);

        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        fake.answers = {answer};
        ASSERT_EQ(launchSetup(fake, std::string("-log=") + kLog), exitCode);
        EXPECT_EQ(fake.log, plain.log);  // the windows and boxes too
        EXPECT_EQ(logOf(fake)[1], "モード：画面あり");
        EXPECT_EQ(logOf(fake)[3],
                  std::string("メッセージ「出題セットアップ」（") +
                      (answer == MessageResult::Ok ? "OK " : "キャンセル") +
                      "が押されました）：ジモルガ：　小六用出題プログラムのセットアップを開始します。");
        EXPECT_EQ(logOf(fake).back(), answer == MessageResult::Ok ? "終了コード 0：インストール完了"
                                                                  : "終了コード 1：確認でキャンセル");
        EXPECT_FALSE(testing_setup::inOrder(logOf(fake), {"進行状況の表示：/S のため省略"}));
    }
}

TEST(Unattended, ALogThatCannotBeWrittenEndsASilentRunBeforeAnythingIsTouched) {
    for (const bool opens : {false, true}) {
        SCOPED_TRACE(opens ? "opens, but takes no line" : "cannot be opened");
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        if (opens)
            fake.failingLogWrites.insert(kLog);
        else
            fake.failingLogOpens[kLog] = fake.error();
        EXPECT_EQ(launchSetup(fake, std::string("/LOG=") + kLog + " /S"), setup::kLogNotWritten);
        EXPECT_EQ(fake.log, std::vector<std::string>{"end 13"});
        EXPECT_TRUE(fake.boxes.empty());
    }
}

TEST(Unattended, ALogThatCannotBeOpenedIsOneWarningInAShownRun) {
    fake::FakePlatform plain;
    arrangeRegisteredGame(plain);
    runSetup(plain);

    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    fake.failingLogOpens[kLog] = fake.error("エラー 3: 指定されたパスが見つかりません。");
    ASSERT_EQ(launchSetup(fake, std::string("/LOG=") + kLog), setup::kCompleted);
    ASSERT_EQ(fake.boxes.size(), 3u);
    EXPECT_EQ(fake.boxes[0].title, "警告：ログ書き込み不可");
    EXPECT_EQ(fake.boxes[0].text,
              "ログファイルに書き込めません。\n\nD:\\ログ\\setup.log\n"
              "エラー 3: 指定されたパスが見つかりません。\n\nログを残さずにセットアップを続けます。");
    EXPECT_EQ(fake.boxes[0].style, MessageStyle::CriticalOk);
    // Then the run as ever.
    EXPECT_EQ(std::vector<std::string>(fake.log.begin() + 1, fake.log.end()), plain.log);
}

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
    "1：確認でキャンセル\n"
    "2：ジモルガ本体が未インストール\n"
    "3：ルートディレクトリから起動\n"
    "4：ジモルガ本体が見つからない\n"
    "5：予期しないエラー\n"
    "6：【Ｇ６Ｑ．ＤＡＴ】が見つからない\n"
    "7：【Ｇ６ＰＩＣ．ＤＡＴ】が見つからない\n"
    "8：【Ｇ６Ｑ．ＤＡＴ】をコピーできない\n"
    "9：【Ｇ６ＰＩＣ．ＤＡＴ】をコピーできない\n"
    "10：設定を保存できない\n"
    "11：ほかのセットアップが実行中\n"
    "12：内部エラー\n"
    "13：ログを書き込めない（/S のとき）\n"
    "14：不明なスイッチ\n"
    "15：ジモルガのフォルダーに管理者権限が必要（/S のとき）";

TEST(Unattended, HelpListsTheSwitchesAndExitCodesAndTouchesNothing) {
    for (const char* arguments : {"/?", "-HELP", "/help C:\\dropped.txt"}) {
        SCOPED_TRACE(arguments);
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        EXPECT_EQ(launchSetup(fake, arguments), setup::kCompleted);
        ASSERT_EQ(fake.boxes.size(), 1u);
        EXPECT_EQ(fake.boxes[0].title, "セットアップの使い方");
        EXPECT_EQ(fake.boxes[0].text, kHelpG6);
        EXPECT_EQ(fake.boxes[0].style, MessageStyle::InformationOk);
        EXPECT_EQ(fake.log, (std::vector<std::string>{"box セットアップの使い方", "end 0"}));
    }
    // Each edition names its own exe and files.
    fake::FakePlatform third;
    launchSetup(third, "/?", true, 3);
    EXPECT_EQ(third.boxes.at(0).text.rfind("使い方：G3SETUP.EXE [/S]", 0), 0u);
    EXPECT_NE(third.boxes[0].text.find("6：【Ｇ３Ｑ．ＤＡＴ】が見つからない\n"), std::string::npos);

    fake::FakePlatform silent;
    arrangeRegisteredGame(silent);
    EXPECT_EQ(launchSetup(silent, std::string("/? /S /LOG=") + kLog), setup::kCompleted);
    EXPECT_EQ(silent.log, std::vector<std::string>{"end 0"});
    EXPECT_EQ(logOf(silent).back(), "終了コード 0：使い方（/S のため表示せず）");
}

TEST(Unattended, AnUnknownSwitchShowsTheHelpAndEndsWithItsOwnCode) {
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    EXPECT_EQ(launchSetup(fake, "/?  /Quiet"), setup::kUnknownSwitch);
    ASSERT_EQ(fake.boxes.size(), 1u);
    EXPECT_EQ(fake.boxes[0].title, "セットアップの使い方");
    EXPECT_EQ(fake.boxes[0].text, "不明なスイッチです：/Quiet\n\n" + kHelpG6);
    EXPECT_EQ(fake.log, (std::vector<std::string>{"box セットアップの使い方", "end 14"}));

    fake::FakePlatform silent;
    arrangeRegisteredGame(silent);
    EXPECT_EQ(launchSetup(silent, std::string("-q /s /log=") + kLog), setup::kUnknownSwitch);
    EXPECT_EQ(silent.log, std::vector<std::string>{"end 14"});
    const std::vector<std::string> tail(logOf(silent).end() - 2, logOf(silent).end());
    EXPECT_EQ(tail, (std::vector<std::string>{"不明なスイッチ：-q", "終了コード 14：不明なスイッチ"}));
}

TEST(Unattended, ASetupThatIsNotAloneOnlyLogsThatAndEnds) {
    for (const char* arguments : {"/S", "/?", "/X", "/LOG=D:\\ログ\\setup.log"}) {
        SCOPED_TRACE(arguments);
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        fake.failingLogOpens[kLog] = fake.error();  // not even the warning box
        EXPECT_EQ(launchSetup(fake, arguments, false), setup::kAlreadyRunning);
        EXPECT_EQ(fake.log, std::vector<std::string>{"end 11"});
        EXPECT_TRUE(fake.boxes.empty());
    }
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    EXPECT_EQ(launchSetup(fake, std::string("/S /LOG=") + kLog, false), setup::kAlreadyRunning);
    EXPECT_EQ(effects(fake), std::vector<std::string>{"end 11"});
    EXPECT_EQ(logOf(fake), (std::vector<std::string>{
        "開始：G6SETUP.EXE バージョン 1.2.3.4（小六用）",
        "モード：/S（画面なし）",
        "実行フォルダー：D:\\配布",
        "ほかのセットアップが実行中のため、何もせずに終了します",
        "終了コード 11：ほかのセットアップが実行中",
    }));
}

TEST(Unattended, WithoutSwitchesTheSetupRunsAsItAlwaysHas) {
    fake::FakePlatform plain;
    arrangeRegisteredGame(plain);
    runSetup(plain);
    for (const char* arguments : {"", "  ", "\"D:\\配布\\G6Q.DAT\"", "S LOG=x"}) {
        SCOPED_TRACE(arguments);
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        EXPECT_EQ(launchSetup(fake, arguments), setup::kCompleted);
        EXPECT_EQ(fake.log, plain.log);
        EXPECT_TRUE(fake.logFiles.empty());
    }
}

TEST(Unattended, GroupsTheBytesOfACopyInThousands) {
    const struct {
        std::uint64_t n;
        const char* text;
    } cases[] = {{0, "0"},
                 {999, "999"},
                 {1000, "1,000"},
                 {65536, "65,536"},
                 {4294967296u, "4,294,967,296"},
                 {UINT64_MAX, "18,446,744,073,709,551,615"}};
    for (const auto& c : cases) EXPECT_EQ(platform::unattended::groupedDigits(c.n), c.text);
}

}  // namespace
