#include "setup/elevated_copy.h"

#include <cstdint>
#include <utility>

#include "platform/decimal.h"
#include "setup/ascii.h"
#include "setup/command_line.h"

namespace setup {

namespace {

// The file system compares names without regard to case. For the names
// compared here, a set folder's and the switch, that is exactly ASCII's upper
// case: they are ASCII, and the only other characters that upper-case into
// ASCII (dotless i and long s) become I and S, which neither holds.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}

// Characters no file or folder name may hold; '/' too, for the normal form
// separates with '\' alone.
bool isForbidden(char c) {
    return static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/|?*").find(c) !=
                                                       std::string_view::npos;
}

// "." and "..", and the longer runs of dots the system also folds away.
bool isDotsOnly(std::string_view part) {
    return !part.empty() && part.find_first_not_of('.') == std::string_view::npos;
}

}  // namespace

std::string quoteArgument(std::string_view argument) {
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: doubled there, plus one for
        // the quote itself.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        quoted += c;
        backslashes = 0;
    }
    // And before the closing quote.
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

namespace {

using platform::decimal;


}  // namespace

std::string elevatedCopyArguments(const ElevatedCopyOrder& order) {
    return std::string(kElevatedCopySwitch) + " " + quoteArgument(order.setFolder) + " " +
           platform::decimal(order.parent) + " " + platform::decimal(order.question) + " " +
           platform::decimal(order.picture);
}

CopyOutcome elevatedCopyOutcome(const platform::Result<int>& end, bool question) {
    if (!end)
        return end.error().number == platform::kElevationNotAsked
                   ? CopyOutcome::AdministratorNeeded
                   : CopyOutcome::NotCopied;
    if (*end == kBothCopied) return CopyOutcome::Copied;
    if (*end == kElevatedPictureNotCopied && question) return CopyOutcome::Copied;
    return CopyOutcome::NotCopied;
}

bool isSetFolderOf(std::string_view folder, const Edition& edition) {
    // X:\ alone: a share or a device path is no local folder.
    if (folder.size() < 4 || !isAsciiLetter(folder[0]) || folder[1] != ':' || folder[2] != '\\')
        return false;
    std::string_view rest = folder.substr(3);
    if (rest.ends_with('\\')) rest.remove_suffix(1);
    std::string_view last;
    while (true) {
        const size_t end = rest.find('\\');
        const std::string_view part = rest.substr(0, end);
        if (part.empty() || isDotsOnly(part)) return false;
        for (const char c : part)
            if (isForbidden(c)) return false;
        last = part;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return sameIgnoringCase(last, edition.setFolder);
}

std::optional<ElevatedCopyRequest> elevatedCopyRequest(std::string_view commandLine,
                                                       const Edition& edition) {
    const std::vector<std::string> arguments = splitArguments(commandLine);
    bool named = false;
    for (const std::string& argument : arguments)
        named = named || sameIgnoringCase(argument, kElevatedCopySwitch);
    if (!named) return std::nullopt;
    if (arguments.size() != 5 || !sameIgnoringCase(arguments[0], kElevatedCopySwitch) ||
        !isSetFolderOf(arguments[1], edition))
        return ElevatedCopyRequest{};
    const auto parent = platform::parsePlainDecimal(arguments[2], UINT32_MAX);
    // A 32-bit process's handles: a larger value is no handle of the setup's,
    // and would be cut to its low bits.
    const auto question = platform::parsePlainDecimal(arguments[3], UINT32_MAX);
    const auto picture = platform::parsePlainDecimal(arguments[4], UINT32_MAX);
    if (!parent || *parent == 0 || !question || !picture || (*question == 0 && *picture == 0))
        return ElevatedCopyRequest{};
    std::string folder = arguments[1];
    if (folder.ends_with('\\')) folder.pop_back();
    return ElevatedCopyRequest{ElevatedCopyOrder{
        std::move(folder), static_cast<std::uint32_t>(*parent), *question, *picture}};
}

int runElevatedCopy(platform::ElevatedCopySystem& system, const Edition& edition,
                    const ElevatedCopyOrder& order) {
    if (!system.adoptParent(order.parent)) return kElevatedCopyRefused;
    if (!system.openSetFolder(order.setFolder, kGameExe)) return kElevatedCopyRefused;
    const struct {
        std::uint64_t handle;
        std::string name;
        int notCopied;
    } dataFiles[] = {
        {order.question, edition.questionFile, kElevatedQuestionNotCopied},
        {order.picture, edition.pictureFile, kElevatedPictureNotCopied},
    };
    for (const auto& file : dataFiles)
        if (file.handle != 0 && !system.copyFromParent(file.handle, file.name))
            return file.notCopied;
    return kBothCopied;
}

}  // namespace setup
