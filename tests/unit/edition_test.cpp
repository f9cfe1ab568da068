// Every edition against the fake, from one table: the texts as the family
// reads them, the files, the folder and the settings of its set.
#include <gtest/gtest.h>

#include "setup/edition.h"
#include "setup/exit_codes.h"
#include "setup_fixture.h"

namespace {

using testing_setup::arrangeRegisteredGame;
using testing_setup::runSetup;
using testing_setup::setting;

// One row of the table that drives the parameterised tests below. The grade is what runSetup is
// given; the other fields only build the expected values. The set code is spelled in half width
// because it goes into paths and setting names, while the two full-width file names are compared
// with message texts alone.
struct EditionCase {
    int grade;
    const char* gradeLabel;
    const char* setCode;
    const char* questionFile;  // full width, as the texts spell it
    const char* pictureFile;
};

const EditionCase kEditions[] = {
    {1, "小一用", "G1", "Ｇ１Ｑ．ＤＡＴ", "Ｇ１ＰＩＣ．ＤＡＴ"},
    {2, "小二用", "G2", "Ｇ２Ｑ．ＤＡＴ", "Ｇ２ＰＩＣ．ＤＡＴ"},
    {3, "小三用", "G3", "Ｇ３Ｑ．ＤＡＴ", "Ｇ３ＰＩＣ．ＤＡＴ"},
    {4, "小四用", "G4", "Ｇ４Ｑ．ＤＡＴ", "Ｇ４ＰＩＣ．ＤＡＴ"},
    {5, "小五用", "G5", "Ｇ５Ｑ．ＤＡＴ", "Ｇ５ＰＩＣ．ＤＡＴ"},
    {6, "小六用", "G6", "Ｇ６Ｑ．ＤＡＴ", "Ｇ６ＰＩＣ．ＤＡＴ"},
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EditionCase. Without it a failing case would be shown as the raw bytes of the struct instead of
// its set code.
void PrintTo(const EditionCase& e, std::ostream* out) { *out << e.setCode; }

std::string lastLine(const fake::FakePlatform& fake, const std::string& prefix) {
    for (auto line = fake.log.rbegin(); line != fake.log.rend(); ++line)
        if (line->rfind(prefix, 0) == 0) return *line;
    return "<none>";
}

class Editions : public testing::TestWithParam<EditionCase> {};

TEST_P(Editions, InstallItsOwnSetWithItsOwnTexts) {
    const EditionCase& e = GetParam();
    const std::string code = e.setCode;
    // Ends in a separator so that file names can be appended directly: for G3 the question file
    // becomes C:\ジモルガ\G3JMR\G3Q.DAT.
    const std::string set = "C:\\ジモルガ\\" + code + "JMR\\";
    fake::FakePlatform fake;
    arrangeRegisteredGame(fake, code);

    ASSERT_EQ(runSetup(fake, e.grade), setup::kCompleted);

    EXPECT_EQ(lastLine(fake, "Label2 text"),
              std::string("Label2 text ジモルガ：") + e.gradeLabel + "出題データセットアップ");
    // Has to be an ASSERT, because the checks below index both boxes.
    ASSERT_EQ(fake.boxes.size(), 2u);
    EXPECT_EQ(fake.boxes[0].text, std::string("ジモルガ：\n\n") + e.gradeLabel +
                                      "出題プログラムのセットアップを開始します。\n");
    EXPECT_EQ(lastLine(fake, "caption Form2"),
              std::string("caption Form2 ") + e.gradeLabel + "問題をインストール中．．．");
    EXPECT_EQ(fake.boxes[1].text, std::string("ジモルガ 【 ") + e.gradeLabel +
                                      " 】\n\n出題ファイルのインストールが完了しました。\n");

    EXPECT_EQ(lastLine(fake, "mkdir"), "mkdir C:\\ジモルガ\\" + code + "JMR");
    EXPECT_EQ(fake.files[set + code + "Q.DAT"], "questions");
    EXPECT_EQ(fake.files[set + code + "PIC.DAT"], "pictures");
    // The sources must be gone after a completed install. Looking them up with count keeps the
    // check from adding an entry, which the subscript used for the targets would do.
    EXPECT_EQ(fake.files.count("D:\\配布\\" + code + "Q.DAT"), 0u);
    EXPECT_EQ(fake.files.count("D:\\配布\\" + code + "PIC.DAT"), 0u);
    EXPECT_EQ(setting(fake, "SYSTEM", code + "SET"), "1");
    // LastUse is the grade as a decimal number and not the set code: "3" for G3.
    EXPECT_EQ(setting(fake, "SYSTEM", "LastUse"), std::to_string(e.grade));
    EXPECT_EQ(setting(fake, code + "JMR", "LevelNum"), "17");
    EXPECT_EQ(setting(fake, code + "JMR", "RecPlayerNum"), "0");
}

// Four failures for each edition: either file missing at its source, or either file refused at its
// target. Each has its own exit code and names the file in full width.
TEST_P(Editions, NameTheirOwnFilesWhenOneIsMissingOrCannotBeCopied) {
    const EditionCase& e = GetParam();
    const std::string code = e.setCode;
    const std::string source = "D:\\配布\\";
    const std::string set = "C:\\ジモルガ\\" + code + "JMR\\";
    const struct {
        std::string file;
        bool missing;  // else its copy fails
        int exitCode;
        std::string title, text;
    } cases[] = {
        {code + "Q.DAT", true, setup::kQuestionFileMissing, "警告：出題ファイル検出不可",
         std::string("出題ファイル：　【") + e.questionFile + "】　が見つかりません。"},
        {code + "PIC.DAT", true, setup::kPictureFileMissing, "警告：出題ファイル検出不可",
         std::string("出題ファイル：　【") + e.pictureFile + "】　が見つかりません。"},
        {code + "Q.DAT", false, setup::kQuestionFileNotCopied, "警告：出題ファイルコピー不可",
         std::string("出題ファイル：　【") + e.questionFile + "】　をインストールできませんでした。"},
        {code + "PIC.DAT", false, setup::kPictureFileNotCopied, "警告：出題ファイルコピー不可",
         std::string("出題ファイル：　【") + e.pictureFile + "】　をインストールできませんでした。"},
    };
    for (const auto& c : cases) {
        // A new fake for each case, so that an erased source or a failing copy does not carry over
        // into the next one.
        fake::FakePlatform fake;
        arrangeRegisteredGame(fake, code);
        // The two failures are keyed by different paths: a missing file is removed from the source
        // folder, while a failing copy is registered under its target in the set folder.
        if (c.missing)
            fake.files.erase(source + c.file);
        else
            fake.failingCopies[set + c.file] = fake::FakePlatform::error();

        EXPECT_EQ(runSetup(fake, e.grade), c.exitCode) << c.text;
        // The failure message is expected to be the last box, whatever was shown before it.
        EXPECT_EQ(fake.boxes.back().title, c.title);
        EXPECT_EQ(fake.boxes.back().text, c.text);
        // A failed install must leave the set's flag unwritten, not merely set to another value.
        EXPECT_EQ(setting(fake, "SYSTEM", code + "SET"), "<absent>") << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryGrade, Editions, testing::ValuesIn(kEditions),
                         [](const testing::TestParamInfo<EditionCase>& param) {
                             // Names each instance after its set code, as in
                             // EveryGrade/Editions.InstallItsOwnSetWithItsOwnTexts/G3. Such names
                             // must be unique and hold only letters, digits and underscores.
                             return std::string(param.param.setCode);
                         });

// The names the game, the build and the leftovers' clean-up know a set by.
TEST(Editions, NameEverythingOfTheirSetAfterTheSetCode) {
    const struct {
        int grade;
        // The order must match the array built from the edition below, since the two are compared
        // by index.
        const char* names[8];
    } cases[] = {
        {1, {"G1Q.DAT", "G1PIC.DAT", "G1JMR", "G1SET", "1", "G1SETUP.EXE", "G1SETUP", "~g1copy~"}},
        {6, {"G6Q.DAT", "G6PIC.DAT", "G6JMR", "G6SET", "6", "G6SETUP.EXE", "G6SETUP", "~g6copy~"}},
    };
    for (const auto& c : cases) {
        const setup::Edition e = setup::editionForGrade(c.grade).value();
        const std::string names[] = {e.questionFile,  e.pictureFile, e.setFolder,
                                     e.installedFlag, e.lastUse,     e.exeName,
                                     e.windowClassPrefix, e.tempFilePrefix};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(names[i], c.names[i]) << c.grade << " " << i;
    }
}

TEST(Editions, AreTheSixGradesOfElementarySchoolAndNoOther) {
    for (const int grade : {1, 2, 3, 4, 5, 6}) EXPECT_TRUE(setup::editionForGrade(grade)) << grade;
    // 0 and 7 are the neighbours just outside the range; -6 would pass for grade 6 if the sign
    // were dropped.
    for (const int grade : {0, 7, -6}) EXPECT_FALSE(setup::editionForGrade(grade)) << grade;
}

}  // namespace
