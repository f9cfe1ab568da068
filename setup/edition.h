// What one grade's edition of the setup is made of. The editions differ in
// these constants alone; every name, key and text of a set follows from them.
#pragma once

#include <optional>
#include <string>

namespace setup {

struct Edition {
    std::string gradeLabel;  // 小六用
    std::string setCode;     // G6: a letter and the grade digit
    // Every name of the set follows from the set code, and is made here alone.
    std::string questionFile;       // G6Q.DAT
    std::string pictureFile;        // G6PIC.DAT
    std::string setFolder;          // G6JMR: the set's folder and its settings' section
    std::string installedFlag;      // G6SET: "1" where this account has the set recorded
    std::string lastUse;            // 6: the game's LastUse where none is set yet
    std::string exeName;            // G6SETUP.EXE
    std::string windowClassPrefix;  // G6SETUP: its windows' classes, G6SETUP_Form1 and so on
    // ~g6copy~: the copies' temporary files, so that one edition's clean-up
    // never takes another's.
    std::string tempFilePrefix;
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
