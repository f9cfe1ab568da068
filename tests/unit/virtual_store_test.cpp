// The game's VirtualStore: where an unmanifested game finds a set, and the
// setup replacing an older set it would find there.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "setup/exit_codes.h"
#include "setup/virtual_store.h"
#include "setup_fixture.h"

namespace {

using testing_setup::arrangeRegisteredGame;
using testing_setup::inOrder;
using testing_setup::logged;
using testing_setup::loggedStartingWith;
using testing_setup::setting;
using testing_setup::runSetup;

// Ends without a separator, so an expected path is this text plus the folder from the backslash
// after its drive: "C:\Windows\X\" gives kStore + "\Windows\X\".
const std::string kStore = "C:\\Users\\たろう\\AppData\\Local\\VirtualStore";

// A 32-bit program's view of 64-bit Windows.
platform::VirtualStoreFolders windows64() {
    // The protected folders hold one path twice, since a 32-bit program is given the (x86) folder
    // for both names of it. WINDOWS is in capitals while a case below asks for "C:\Windows\", so a
    // match must not depend on case.
    return {kStore, {"C:\\Program Files (x86)", "C:\\Program Files (x86)", "C:\\Program Files",
                     "C:\\WINDOWS"}};
}

TEST(VirtualStore, MapsAFolderUnderAProtectedOneIntoTheStoreWithoutTheDrive) {
    const std::optional<std::string> none;
    const struct {
        std::string folder;
        std::optional<std::string> expected;
    } cases[] = {
        {"C:\\Program Files (x86)\\ジモルガ\\G6JMR\\",
         kStore + "\\Program Files (x86)\\ジモルガ\\G6JMR\\"},
        {"C:\\Program Files\\ジモルガ\\G6JMR\\", kStore + "\\Program Files\\ジモルガ\\G6JMR\\"},
        {"c:\\PROGRAM FILES (X86)\\ジモルガ\\G6JMR\\",
         kStore + "\\PROGRAM FILES (X86)\\ジモルガ\\G6JMR\\"},
        {"C:\\Windows\\ジモルガ\\G6JMR\\", kStore + "\\Windows\\ジモルガ\\G6JMR\\"},
        {"C:\\ジモルガ\\G6JMR\\", none},
        {"D:\\Program Files (x86)\\ジモルガ\\G6JMR\\", none},
        {"C:\\Program Files (x86)x\\ジモルガ\\G6JMR\\", none},
        {"C:\\Program Filesx\\G6JMR\\", none},
        {"\\\\server\\Program Files\\G6JMR\\", none},
    };
    // A match ignores case but the result keeps the folder's own spelling: "c:\PROGRAM FILES
    // (X86)\..." loses only "c:". A protected folder must end at a separator in the path, so
    // "C:\Program Filesx\" is not under "C:\Program Files". Another drive or a network share gives
    // nothing.
    for (const auto& c : cases)
        EXPECT_EQ(setup::virtualStoreFolder(c.folder, windows64()), c.expected) << c.folder;

    // What the system may give as well: separators at the end, or nothing.
    const platform::VirtualStoreFolders trailing{kStore + "\\", {"C:\\Program Files\\", "C:\\"}};
    // The separators ending both the store and the protected folder must neither double up in the
    // result nor spoil the match.
    EXPECT_EQ(setup::virtualStoreFolder("C:\\Program Files\\G6JMR\\", trailing),
              kStore + "\\Program Files\\G6JMR\\");
    // A bare drive root in the list protects nothing. Taken as a prefix, "C:\" would send every
    // folder of that drive into the store.
    EXPECT_EQ(setup::virtualStoreFolder("C:\\ジモルガ\\G6JMR\\", trailing), std::nullopt);
    // With no store there is no answer, though the folder is protected. Joining to the empty text
    // would give "\Program Files\G6JMR\", a real path on the current drive.
    EXPECT_EQ(setup::virtualStoreFolder("C:\\Program Files\\G6JMR\\",
                                        {"", {"C:\\Program Files"}}),
              std::nullopt);
}

TEST(VirtualStore, ReplacesOnlyTheFilesOfTheSetThatAreThereBeforeTheSourcesGo) {
    const std::string game = "C:\\Program Files (x86)\\ジモルガ\\";
    const std::string store = kStore + "\\Program Files (x86)\\ジモルガ\\G6JMR\\";
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    // Set after arrangeRegisteredGame, so this value stands. It puts the game under a protected
    // folder, which is what gives its set a folder in the store.
    fake.settings["JIMORU\\SYSTEM\\ExePath"] = game;
    fake.files[game + "JIMORU.EXE"] = "MZ";
    fake.virtualStoreFolders = windows64();
    fake.files[store + "G6Q.DAT"] = "older questions";
    // The lookup answers in small letters, yet the steps expected below still name G6Q.DAT.
    // Comparing the answer by exact case would take the older set for absent and leave it there.
    fake.lookups[store + "G6Q.DAT"] = std::string("g6q.dat");  // kept in another case
    fake.files[store + "メモ.txt"] = "the family's own";

    ASSERT_EQ(runSetup(fake), setup::kCompleted);
    // After the set is proven in place, before anything depends on it.
    EXPECT_TRUE(inOrder(fake.log, {
        "read back " + game + "G6JMR\\G6PIC.DAT",
        "find " + store + "G6Q.DAT",
        "copy " + game + "G6JMR\\G6Q.DAT -> " + store + "G6Q.DAT",
        "read back " + store + "G6Q.DAT",
        "find " + store + "G6PIC.DAT",
        "save JIMORU\\SYSTEM\\G6SET=1",
        "delete D:\\配布\\G6Q.DAT",
        "modal Form2",
    })) << testing::PrintToString(fake.log);
    // The index makes an empty entry for a missing file, so this fails on a lost file as well as
    // on an old one. G6PIC.DAT needs the count instead, as its absence is the point.
    EXPECT_EQ(fake.files[store + "G6Q.DAT"], "questions");
    EXPECT_FALSE(fake.files.count(store + "G6PIC.DAT"));  // none made
    EXPECT_EQ(fake.files[store + "メモ.txt"], "the family's own");

    // A read-only copy, as one from a CD is, is made writable and replaced.
    fake::FakePlatform readOnly;
    arrangeRegisteredGame(readOnly);
    readOnly.settings["JIMORU\\SYSTEM\\ExePath"] = game;
    readOnly.files[game + "JIMORU.EXE"] = "MZ";
    readOnly.virtualStoreFolders = windows64();
    readOnly.files[store + "G6PIC.DAT"] = "older pictures";
    readOnly.readOnly.insert(store + "G6PIC.DAT");
    // This file is not of the set, so its read-only mark must outlast the run.
    readOnly.readOnly.insert(store + "メモ.txt");
    ASSERT_EQ(runSetup(readOnly), setup::kCompleted);
    // The order matters: Windows refuses to copy over a read-only file, so the mark has to go
    // first.
    EXPECT_TRUE(inOrder(readOnly.log, {"writable " + store + "G6PIC.DAT",
                                       "copy " + game + "G6JMR\\G6PIC.DAT -> " + store + "G6PIC.DAT"}));
    EXPECT_EQ(readOnly.files[store + "G6PIC.DAT"], "pictures");
    EXPECT_TRUE(readOnly.readOnly.count(store + "メモ.txt"));
}

TEST(VirtualStore, AStoreCopyThatCannotBeReplacedIsAFailedCopyOfThatFile) {
    const std::string game = "C:\\Program Files (x86)\\ジモルガ\\";
    const std::string store = kStore + "\\Program Files (x86)\\ジモルガ\\G6JMR\\";
    const auto arrange = [&](fake::FakePlatform& fake) {
        arrangeRegisteredGame(fake);
        fake.settings["JIMORU\\SYSTEM\\ExePath"] = game;
        fake.files[game + "JIMORU.EXE"] = "MZ";
        fake.virtualStoreFolders = windows64();
        fake.files[store + "G6Q.DAT"] = "older questions";
        fake.files[store + "G6PIC.DAT"] = "older pictures";
    };

    fake::FakePlatform notInstalled;
    arrange(notInstalled);
    // This copy goes into the game's own folder, a step before the store. Its failure has the same
    // exit code as a failed store copy of G6Q.DAT, so the log is what tells them apart.
    notInstalled.failingCopies[game + "G6JMR\\G6Q.DAT"] = fake::FakePlatform::error();
    EXPECT_EQ(runSetup(notInstalled), setup::kQuestionFileNotCopied);
    EXPECT_FALSE(loggedStartingWith(notInstalled, "find " + store));

    const struct {
        const char* why;
        std::string file;
        int exitCode;
        const char* text;
        bool copyFails;  // else the copy reports done but differs
    } cases[] = {
        {"question held open by the game", "G6Q.DAT", setup::kQuestionFileNotCopied,
         "出題ファイル：　【Ｇ６Ｑ．ＤＡＴ】　をインストールできませんでした。", true},
        {"picture held open by the game", "G6PIC.DAT", setup::kPictureFileNotCopied,
         "出題ファイル：　【Ｇ６ＰＩＣ．ＤＡＴ】　をインストールできませんでした。", true},
        {"picture copy not equal", "G6PIC.DAT", setup::kPictureFileNotCopied,
         "出題ファイル：　【Ｇ６ＰＩＣ．ＤＡＴ】　をインストールできませんでした。", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fake::FakePlatform fake;
        arrange(fake);
        // A copy can fail openly, or report success and leave "half" behind. Only comparing what
        // was written finds the second kind.
        if (c.copyFails)
            fake.failingCopies[store + c.file] = fake::FakePlatform::error("エラー 32: プロセスはファイルにアクセスできません。");
        else
            fake.copiedAs[store + c.file] = "half";
        EXPECT_EQ(runSetup(fake), c.exitCode);
        EXPECT_EQ(fake.boxes.back().title, "警告：出題ファイルコピー不可");
        EXPECT_EQ(fake.boxes.back().text, c.text);
        // Nothing saved, the sources kept: a rerun with the game closed completes.
        EXPECT_FALSE(loggedStartingWith(fake, "save "));
        EXPECT_FALSE(loggedStartingWith(fake, "delete "));
        // Only the faults and the log are cleared. Files and settings stay as the failed run left
        // them, so the second run must cope with a set already in the game's folder and, in the
        // picture cases, a question file already replaced in the store.
        fake.failingCopies.clear();
        fake.copiedAs.clear();
        fake.log.clear();
        EXPECT_EQ(runSetup(fake), setup::kCompleted);
        EXPECT_EQ(fake.files[store + "G6Q.DAT"], "questions");
        EXPECT_EQ(fake.files[store + "G6PIC.DAT"], "pictures");
        // The failed run logged no save, so this value comes from the rerun.
        EXPECT_EQ(setting(fake, "SYSTEM", "G6SET"), "1");
    }
}

// However ExePath spells the game's folder, every step after the checks
// takes the set's folder in the one form the system gives it.
TEST(VirtualStore, RefreshesTheStoreHoweverExePathSpellsTheFolder) {
    const std::string game = "C:\\Program Files (x86)\\ジモルガ\\";
    // Without a separator at the end, as the normal form is given and as mkdir is expected to log
    // it.
    const std::string setFolder = game + "G6JMR";
    const std::string store = kStore + "\\Program Files (x86)\\ジモルガ\\G6JMR\\";
    // In order: a short 8.3 name, forward slashes, the extended-length prefix, small letters, a
    // "." step and a doubled separator. Most would not match a protected folder as plain text.
    const char* spellings[] = {
        "C:\\PROGRA~2\\ジモルガ\\",
        "C:/Program Files (x86)/ジモルガ/",
        "\\\\?\\C:\\Program Files (x86)\\ジモルガ\\",
        "c:\\program files (x86)\\ジモルガ\\",
        "C:\\.\\Program Files (x86)\\ジモルガ\\",
        "C:\\\\Program Files (x86)\\ジモルガ\\",
    };
    for (const std::string exePath : spellings) {
        // The second round has no sources to copy from and finds the set already in the game's
        // folder, so the setup only records it for this account.
        for (const bool installedByAnother : {false, true}) {
            SCOPED_TRACE(exePath + (installedByAnother ? ", installed by another" : ""));
            fake::FakePlatform fake;
            arrangeRegisteredGame(fake);
            fake.settings["JIMORU\\SYSTEM\\ExePath"] = exePath;
            fake.lookups[exePath + "JIMORU.EXE"] = std::string("JIMORU.EXE");
            // Joins the spelling to its normal form: "C:\PROGRA~2\ジモルガ\G6JMR" gives "C:\Program
            // Files (x86)\ジモルガ\G6JMR".
            fake.normalFolders[exePath + "G6JMR"] = setFolder;
            fake.virtualStoreFolders = windows64();
            fake.files[store + "G6Q.DAT"] = "older questions";
            fake.files[store + "G6PIC.DAT"] = "older pictures";
            if (installedByAnother) {
                fake.files.erase(testing_setup::kSourceQ);
                fake.files.erase(testing_setup::kSourcePic);
                fake.files[setFolder + "\\G6Q.DAT"] = "questions";
                fake.files[setFolder + "\\G6PIC.DAT"] = "pictures";
            }

            ASSERT_EQ(runSetup(fake), setup::kCompleted);
            // Looks at every logged step, since one that kept the raw spelling could still reach
            // the right file and pass the content checks.
            for (const std::string& line : fake.log)
                EXPECT_EQ(line.find(exePath + "G6JMR"), std::string::npos) << line;
            if (installedByAnother) {
                EXPECT_TRUE(logged(fake, "note 出題ファイルはインストール済み（" + setFolder +
                                             "\\）：このアカウントの設定に記録しました"));
                // The steps below start with copies from the sources, which this round does not
                // have.
                continue;
            }
            EXPECT_TRUE(inOrder(fake.log, {
                "mkdir " + setFolder,
                "copy D:\\配布\\G6Q.DAT -> " + setFolder + "\\G6Q.DAT",
                "copy D:\\配布\\G6PIC.DAT -> " + setFolder + "\\G6PIC.DAT",
                "read back " + setFolder + "\\G6Q.DAT",
                "copy " + setFolder + "\\G6Q.DAT -> " + store + "G6Q.DAT",
                "copy " + setFolder + "\\G6PIC.DAT -> " + store + "G6PIC.DAT",
                "save JIMORU\\SYSTEM\\G6SET=1",
            })) << testing::PrintToString(fake.log);
            EXPECT_EQ(fake.files[store + "G6Q.DAT"], "questions");
            EXPECT_EQ(fake.files[store + "G6PIC.DAT"], "pictures");
        }
    }

    // A folder the system cannot put in its normal form is an error of the
    // checks: nothing is touched.
    fake::FakePlatform odd;
    arrangeRegisteredGame(odd);
    // Keyed by the set's folder under the ExePath that arrangeRegisteredGame leaves, which is not
    // changed here.
    odd.normalFolders["C:\\ジモルガ\\G6JMR"] =
        std::unexpected(fake::FakePlatform::error("エラー 123: ファイル名が正しくありません。"));
    EXPECT_EQ(runSetup(odd), setup::kUnexpectedError);
    EXPECT_FALSE(loggedStartingWith(odd, "mkdir "));
    EXPECT_FALSE(loggedStartingWith(odd, "copy "));
}

}  // namespace
