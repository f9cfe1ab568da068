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
using testing_setup::runSetup;

const std::string kStore = "C:\\Users\\たろう\\AppData\\Local\\VirtualStore";

// A 32-bit program's view of 64-bit Windows.
platform::VirtualStoreFolders windows64() {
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
    for (const auto& c : cases)
        EXPECT_EQ(setup::virtualStoreFolder(c.folder, windows64()), c.expected) << c.folder;

    // What the system may give as well: separators at the end, or nothing.
    const platform::VirtualStoreFolders trailing{kStore + "\\", {"C:\\Program Files\\", "C:\\"}};
    EXPECT_EQ(setup::virtualStoreFolder("C:\\Program Files\\G6JMR\\", trailing),
              kStore + "\\Program Files\\G6JMR\\");
    EXPECT_EQ(setup::virtualStoreFolder("C:\\ジモルガ\\G6JMR\\", trailing), std::nullopt);
    EXPECT_EQ(setup::virtualStoreFolder("C:\\Program Files\\G6JMR\\",
                                        {"", {"C:\\Program Files"}}),
              std::nullopt);
}

TEST(VirtualStore, ReplacesOnlyTheFilesOfTheSetThatAreThereOnceTheSetIsRecorded) {
    const std::string game = "C:\\Program Files (x86)\\ジモルガ\\";
    const std::string store = kStore + "\\Program Files (x86)\\ジモルガ\\G6JMR\\";
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake);
    fake.settings["JIMORU\\SYSTEM\\ExePath"] = game;
    fake.files[game + "JIMORU.EXE"] = "MZ";
    fake.virtualStoreFolders = windows64();
    fake.files[store + "G6Q.DAT"] = "older questions";
    fake.lookups[store + "G6Q.DAT"] = std::string("g6q.dat");  // kept in another case
    fake.files[store + "メモ.txt"] = "the family's own";

    ASSERT_EQ(runSetup(fake), setup::kCompleted);
    EXPECT_TRUE(inOrder(fake.log, {
        "save JIMORU\\G6JMR\\RecPlayerNum=0",
        "find " + store + "G6Q.DAT",
        "copy " + game + "G6JMR\\G6Q.DAT -> " + store + "G6Q.DAT",
        "find " + store + "G6PIC.DAT",
        "modal Form2",
    })) << testing::PrintToString(fake.log);
    EXPECT_EQ(fake.files[store + "G6Q.DAT"], "questions");
    EXPECT_FALSE(fake.files.count(store + "G6PIC.DAT"));
    EXPECT_EQ(fake.files[store + "メモ.txt"], "the family's own");
}

TEST(VirtualStore, LeavesTheStoreAloneWhereTheSetIsNotInstalledOrTheCopyFails) {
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

    fake::FakePlatform notSaved;
    arrange(notSaved);
    notSaved.failingSaves["JIMORU\\SYSTEM\\G6SET"] = fake::FakePlatform::error();
    EXPECT_EQ(runSetup(notSaved), setup::kSettingsNotSaved);
    EXPECT_FALSE(logged(notSaved, "find " + store));

    // The set is installed and recorded; only the older copy stays.
    fake::FakePlatform refused;
    arrange(refused);
    refused.failingCopies[store + "G6Q.DAT"] = fake::FakePlatform::error();
    EXPECT_EQ(runSetup(refused), setup::kCompleted);
    EXPECT_EQ(refused.files[store + "G6Q.DAT"], "older questions");
    EXPECT_EQ(refused.files[store + "G6PIC.DAT"], "pictures");
    EXPECT_EQ(refused.boxes.back().title, "セットアップ完了");
}

}  // namespace
