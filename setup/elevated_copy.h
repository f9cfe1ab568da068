// The elevated copy: the one step of the setup that may need administrator
// rights, the copy of the edition's two data files into a set folder the user
// may not write, run as a process of its own. The setup starts this same exe
// again elevated with
//
//     /ElevatedCopy "<set folder>" <setup's process id> <question handle> <picture handle>
//
// and that process shows no window, touches no setting, deletes nothing but
// its edition's temporary files and ends with one of the codes below. It
// trusts nothing it is handed: it reads only through the handles of the setup
// that started it (0: that file is not handed over), so nothing this user
// could not read, and writes only into a set folder of its edition, beside the
// game, that it has checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "setup/edition.h"

namespace setup {

inline constexpr char kElevatedCopySwitch[] = "/ElevatedCopy";
// The game's program: the folder that holds it is the one the set folder is in.
inline constexpr char kGameExe[] = "JIMORU.EXE";

// How the elevated copy ends (setup/elevated_copy_ends.def).
enum ElevatedCopyEnd : int {
#define JIMORU_ELEVATED_END(name, code) name = code,
#include "setup/elevated_copy_ends.def"
#undef JIMORU_ELEVATED_END
};

// What became of one data file, after the setup's own copy or the elevated one.
enum class CopyOutcome { Copied, NotCopied, AdministratorNeeded };

// What the elevated copy's end says of the question file (`question`) or
// the picture file it was handed: it copies the question file first and
// stops at the first failure. Declined, not started or ended any other way,
// it copied nothing; not asked for (/S), the folder needs an administrator.
CopyOutcome elevatedCopyOutcome(const platform::Result<int>& end, bool question);

// `argument` as one argument on a command line that CommandLineToArgvW splits.
std::string quoteArgument(std::string_view argument);

struct ElevatedCopyOrder {
    std::string setFolder;
    std::uint32_t parent = 0;
    // The setup's handles of the question and the picture file; 0: not handed over.
    std::uint64_t question = 0;
    std::uint64_t picture = 0;
};

// What the setup passes to the elevated copy.
std::string elevatedCopyArguments(const ElevatedCopyOrder& order);

// Whether `folder` is an absolute folder in the normal form on a drive,
// X:\..., no `.` or `..` parts, no `/`, whose last part is this edition's set
// folder (G6JMR for G6) in any case, as the file system compares names.
bool isSetFolderOf(std::string_view folder, const Edition& edition);

struct ElevatedCopyRequest {
    std::optional<ElevatedCopyOrder> order;  // none: refused
};

// None where the command line (after the program's name) does not name the
// switch: the setup itself.
// Otherwise the order, or a refusal for anything but the switch followed by
// one set folder of this edition, a process id and two handle values, at
// least one of them handed over.
std::optional<ElevatedCopyRequest> elevatedCopyRequest(std::string_view commandLine,
                                                       const Edition& edition);

// The elevated copy itself: the files handed over, read through the parent's
// handles, into the set folder once it has been checked.
int runElevatedCopy(platform::ElevatedCopySystem& system, const Edition& edition,
                    const ElevatedCopyOrder& order);

}  // namespace setup
