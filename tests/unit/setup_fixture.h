// Runs the whole setup against the fake and hands back how it ended.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "setup/form1.h"

namespace testing_setup {

inline constexpr char kGameDir[] = "C:\\ジモルガ\\";
inline constexpr char kSetupDir[] = "D:\\配布";
// The G6 set's two sources beside the setup, and where they are installed.
inline const std::string kSourceQ = "D:\\配布\\G6Q.DAT";
inline const std::string kSourcePic = "D:\\配布\\G6PIC.DAT";
inline const std::string kTargetQ = "C:\\ジモルガ\\G6JMR\\G6Q.DAT";
inline const std::string kTargetPic = "C:\\ジモルガ\\G6JMR\\G6PIC.DAT";

// A machine where every check passes and both data files of the set sit
// beside the setup.
inline void arrangeRegisteredGame(fake::FakePlatform& fake, const std::string& setCode = "G6") {
    fake.folder = kSetupDir;
    fake.settings[fake::FakePlatform::key("JIMORU", "SYSTEM", "ExePath")] = kGameDir;
    fake.files[std::string(kGameDir) + "JIMORU.EXE"] = "MZ";
    fake.files[std::string(kSetupDir) + "\\" + setCode + "Q.DAT"] = "questions";
    fake.files[std::string(kSetupDir) + "\\" + setCode + "PIC.DAT"] = "pictures";
}

// The log ends with "end <code>" where the process would end, so that a test
// sees nothing of the setup ran after its last step.
inline int runSetup(fake::FakePlatform& fake, int grade = 6) {
    setup::Form1 form1(fake.platform(), setup::editionForGrade(grade).value());
    const int exitCode = form1.run().code;
    fake.log.push_back("end " + std::to_string(exitCode));
    return exitCode;
}

// Whether `line` is an entry of the log, whole.
inline bool logged(const fake::FakePlatform& fake, const std::string& line) {
    return std::find(fake.log.begin(), fake.log.end(), line) != fake.log.end();
}

// Whether an entry starts with `prefix`: for an effect of a kind at all,
// whatever its path or value.
inline bool loggedStartingWith(const fake::FakePlatform& fake, const std::string& prefix) {
    return std::any_of(fake.log.begin(), fake.log.end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
}

// Whether `lines` occur in the log in this order, with anything between them.
inline bool inOrder(const std::vector<std::string>& log, const std::vector<std::string>& lines) {
    auto at = log.begin();
    for (const std::string& line : lines) {
        at = std::find(at, log.end(), line);
        if (at == log.end()) return false;
        ++at;
    }
    return true;
}

inline std::string setting(const fake::FakePlatform& fake, const std::string& section,
                           const std::string& key) {
    const auto found = fake.settings.find(fake::FakePlatform::key("JIMORU", section, key));
    return found == fake.settings.end() ? "<absent>" : found->second;
}

// The four settings of the G6 set, recorded whole; `lastUse` where an
// earlier edition's digit stays.
inline void expectSetRecorded(const fake::FakePlatform& fake, const std::string& lastUse = "6") {
    EXPECT_EQ(setting(fake, "SYSTEM", "G6SET"), "1");
    EXPECT_EQ(setting(fake, "SYSTEM", "LastUse"), lastUse);
    EXPECT_EQ(setting(fake, "G6JMR", "LevelNum"), "17");
    EXPECT_EQ(setting(fake, "G6JMR", "RecPlayerNum"), "0");
}

// The G6 edition's boxes about its data files.
inline const std::string kQuestionMissing = "出題ファイル：　【Ｇ６Ｑ．ＤＡＴ】　が見つかりません。";
inline const std::string kPictureMissing = "出題ファイル：　【Ｇ６ＰＩＣ．ＤＡＴ】　が見つかりません。";
inline const std::string kQuestionNotCopied =
    "出題ファイル：　【Ｇ６Ｑ．ＤＡＴ】　をインストールできませんでした。";
inline const std::string kPictureNotCopied =
    "出題ファイル：　【Ｇ６ＰＩＣ．ＤＡＴ】　をインストールできませんでした。";

}  // namespace testing_setup
