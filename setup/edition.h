// What one grade's edition of the setup is made of. The editions differ in
// these constants alone; every name, key and text of a set follows from them.
#pragma once

#include <optional>
#include <string>

namespace setup {

struct Edition {
    std::string gradeLabel;  // 小六用
    std::string setCode;     // G6: a letter and the grade digit
    std::string questionMissingText;
    std::string pictureMissingText;
    std::string questionNotCopiedText;
    std::string pictureNotCopiedText;
};

// The file names in the texts are spelled in full-width letters and digits:
// ASCII '!'..'~' map one to one onto U+FF01..U+FF5E.
std::string fullWidth(const std::string& ascii);

// The edition of a grade of elementary school (setup/editions.def), none for
// a grade that has no set.
std::optional<Edition> editionForGrade(int grade);

}  // namespace setup
