/*
 * Finds a grade's row in a table built from editions.def and derives the rest of the edition from
 * its set code: file names, prefixes and the Japanese messages about the two files. A grade
 * without a row gives nullopt.
 */
#include "setup/edition.h"

#include <algorithm>
#include <iterator>

namespace setup {

namespace {

struct Grade {
    int grade;
    const char* gradeLabel;
    const char* setCode;
};

// Each JIMORU_EDITION entry becomes one row, its arguments in the order of Grade's fields.
constexpr Grade kGrades[] = {
#define JIMORU_EDITION(grade, gradeLabel, setCode) {grade, gradeLabel, setCode},
#include "setup/editions.def"
#undef JIMORU_EDITION
};

}  // namespace

// Takes only '!' to '~', which map in order from U+FF01, each written as three UTF-8 bytes. 'Q' is
// 0x51, 0x30 past '!', so U+FF31: EF BC B1.
std::string fullWidth(const std::string& ascii) {
    std::string wide;
    for (const char c : ascii) {
        const unsigned code = 0xFF01u + static_cast<unsigned>(c - '!');
        wide += static_cast<char>(0xE0u | (code >> 12));
        wide += static_cast<char>(0x80u | ((code >> 6) & 0x3Fu));
        wide += static_cast<char>(0x80u | (code & 0x3Fu));
    }
    return wide;
}

namespace {

// The gaps around the bracketed name are ideographic spaces.
std::string aboutFile(const std::string& file, const char* what) {
    return "出題ファイル：　【" + fullWidth(file) + "】　" + what;
}

}  // namespace

std::optional<Edition> editionForGrade(int grade) {
    const auto g = std::find_if(std::begin(kGrades), std::end(kGrades),
                                [grade](const Grade& row) { return row.grade == grade; });
    if (g == std::end(kGrades)) return std::nullopt;
    const std::string setCode = g->setCode;
    const std::string questionFile = setCode + "Q.DAT";
    const std::string pictureFile = setCode + "PIC.DAT";
    std::string tempFilePrefix = "~";
    // A set code of G6 gives ~g6 here and ~g6copy~ below.
    for (const char c : setCode) tempFilePrefix += c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    // Filled by position, so the order must match Edition's fields; two swapped strings would
    // still compile.
    return Edition{
        g->gradeLabel,
        setCode,
        questionFile,
        pictureFile,
        setCode + "JMR",
        setCode + "SET",
        std::to_string(grade),
        setCode + "SETUP.EXE",
        setCode + "SETUP",
        tempFilePrefix + "copy~",
        aboutFile(questionFile, "が見つかりません。"),
        aboutFile(pictureFile, "が見つかりません。"),
        aboutFile(questionFile, "をインストールできませんでした。"),
        aboutFile(pictureFile, "をインストールできませんでした。"),
    };
}

}  // namespace setup
