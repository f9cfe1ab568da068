// Logoff and shutdown: before the copies a session that ends ends the setup as
// a cancel does; from the first copy until the settings are saved it is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "setup/exit_codes.h"
#include "setup_fixture.h"

namespace {

using testing_setup::arrangeRegisteredGame;
using testing_setup::runSetup;

const std::string kHold = "hold shutdown Form1 ジモルガの出題ファイルをインストールしています";
const std::string kRelease = "release shutdown Form1";
const std::string kExitsAsCancelled = "session end Form1 exits 1";

bool startsWith(const std::string& line, const std::string& prefix) {
    return line.rfind(prefix, 0) == 0;
}

// Held once, over every copy and save, and over no check, no box and no
// progress window: a box waits for the person, not the logoff.
void expectHeldAroundTheFileWork(const std::vector<std::string>& log) {
    ASSERT_EQ(std::count(log.begin(), log.end(), kHold), 1);
    ASSERT_EQ(std::count(log.begin(), log.end(), kRelease), 1);
    const auto hold = std::find(log.begin(), log.end(), kHold);
    const auto release = std::find(log.begin(), log.end(), kRelease);
    ASSERT_LT(hold, release);
    for (auto line = log.begin(); line != log.end(); ++line) {
        const bool held = hold < line && line < release;
        if (startsWith(*line, "copy ") || startsWith(*line, "save ")) {
            EXPECT_TRUE(held) << *line;
        }
        for (const char* outside : {"find ", "box ", "modal "}) {
            if (startsWith(*line, outside)) {
                EXPECT_FALSE(held) << *line;
            }
        }
    }
}

struct Case {
    const char* name;
    void (*arrange)(fake::FakePlatform&);
    int exitCode;
    bool held;  // whether the file work began
};

const Case kCases[] = {
    {"completed", [](fake::FakePlatform&) {}, setup::kCompleted, true},
    {"cancelled", [](fake::FakePlatform& fake) { fake.answers = {platform::MessageResult::Cancel}; },
     setup::kCancelled, false},
    {"not registered",
     [](fake::FakePlatform& fake) {
         fake.settings.erase(fake::FakePlatform::key("JIMORU", "SYSTEM", "ExePath"));
     },
     setup::kNotRegistered, false},
    {"question not copied",
     [](fake::FakePlatform& fake) {
         fake.failingCopies["C:\\ジモルガ\\G6JMR\\G6Q.DAT"] = fake::FakePlatform::error();
     },
     setup::kQuestionFileNotCopied, true},
    {"picture missing", [](fake::FakePlatform& fake) { fake.files.erase("D:\\配布\\G6PIC.DAT"); },
     setup::kPictureFileMissing, true},
    {"settings not saved",
     [](fake::FakePlatform& fake) {
         fake.failingSaves["JIMORU\\G6JMR\\LevelNum"] = fake::FakePlatform::error();
     },
     setup::kSettingsNotSaved, true},
    {"sources are the set",
     [](fake::FakePlatform& fake) {
         fake.sameFiles.insert({"D:\\配布\\G6Q.DAT", "C:\\ジモルガ\\G6JMR\\G6Q.DAT"});
         fake.sameFiles.insert({"D:\\配布\\G6PIC.DAT", "C:\\ジモルガ\\G6JMR\\G6PIC.DAT"});
         fake.files["C:\\ジモルガ\\G6JMR\\G6Q.DAT"] = "questions";
         fake.files["C:\\ジモルガ\\G6JMR\\G6PIC.DAT"] = "pictures";
     },
     setup::kCompleted, true},
};

TEST(Session, EndsTheSetupBeforeTheCopiesAndWaitsDuringTheFileWork) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake);
        c.arrange(fake);
        ASSERT_EQ(runSetup(fake), c.exitCode);

        // Told before anything can reach the window, the confirmation first.
        const auto exits = std::find(fake.log.begin(), fake.log.end(), kExitsAsCancelled);
        ASSERT_NE(exits, fake.log.end()) << testing::PrintToString(fake.log);
        EXPECT_LT(exits, std::find(fake.log.begin(), fake.log.end(), "box 出題セットアップ"));
        if (c.held) {
            expectHeldAroundTheFileWork(fake.log);
        } else {
            EXPECT_FALSE(testing_setup::logged(fake, "hold shutdown"))
                << testing::PrintToString(fake.log);
        }
    }
}

}  // namespace
