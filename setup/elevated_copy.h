// The elevated copy: the one step of the setup that may need administrator
// rights, the copy of the edition's two data files into a set folder the user
// may not write, run as a process of its own. The setup starts this same exe
// again elevated with
//
//     /ElevatedCopy "<set folder>"
//
// and that process shows no window, touches no setting, deletes nothing and
// ends with one of the codes below. It trusts nothing it is handed: anyone may
// start it so, by hand, and at worst it copies its own two files into a folder
// named as its edition's set folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "setup/edition.h"

namespace setup {

inline constexpr char kElevatedCopySwitch[] = "/ElevatedCopy";

// How the elevated copy ends; apart from the setup's own exit codes, so that
// neither is read as the other.
enum ElevatedCopyEnd : int {
    kBothCopied = 0,
    kElevatedQuestionNotCopied = 20,
    kElevatedPictureNotCopied = 21,  // the question file is in place
    kElevatedCopyRefused = 22,       // the arguments name no set folder of this edition
    kElevatedQuestionMissing = 23,
    kElevatedPictureMissing = 24,    // the question file is in place
};

// The arguments as CommandLineToArgvW splits them, without the program's
// name; `commandLine` is the whole of it, as GetCommandLineW gives it.
std::vector<std::string> commandLineArguments(std::string_view commandLine);

// `argument` as one argument on a command line that CommandLineToArgvW splits.
std::string quoteArgument(std::string_view argument);

// What the setup passes to the elevated copy for `setFolder`.
std::string elevatedCopyArguments(const std::string& setFolder);

// Whether `folder` is an absolute folder in the normal form, X:\... or
// \\server\share\..., whose last part is this edition's set folder (G6JMR for
// G6) in any case, as the file system compares names.
bool isSetFolderOf(std::string_view folder, const Edition& edition);

struct ElevatedCopyRequest {
    std::optional<std::string> setFolder;  // none: refused
};

// None where the command line does not name the switch: the setup itself.
// Otherwise the set folder, or a refusal for anything but the switch followed
// by exactly one set folder of this edition.
std::optional<ElevatedCopyRequest> elevatedCopyRequest(std::string_view commandLine,
                                                       const Edition& edition);

// The elevated copy itself: both data files from this program's folder into
// `setFolder`, with the same safe copy as the setup's own.
int runElevatedCopy(platform::Files& files, const Edition& edition, const std::string& setFolder);

}  // namespace setup
