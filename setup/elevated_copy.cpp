#include "setup/elevated_copy.h"

#include "setup/command_line.h"

namespace setup {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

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

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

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

// The program's name ends at the next quote or blank, with no escapes; what
// follows is split as the setup's switches are (splitArguments).
std::vector<std::string> commandLineArguments(std::string_view line) {
    size_t at = 0;
    if (at < line.size() && line[at] == '"') {
        const size_t end = line.find('"', at + 1);
        at = end == std::string_view::npos ? line.size() : end + 1;
    } else {
        while (at < line.size() && !isBlank(line[at])) ++at;
    }
    return splitArguments(line.substr(at));
}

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

std::string elevatedCopyArguments(const std::string& setFolder) {
    return std::string(kElevatedCopySwitch) + " " + quoteArgument(setFolder);
}

bool isSetFolderOf(std::string_view folder, const Edition& edition) {
    // X:\ or \\server\share\, and what the parts are checked from.
    size_t partsFrom = 0;
    if (folder.size() >= 3 && isDriveLetter(folder[0]) && folder[1] == ':' && folder[2] == '\\') {
        partsFrom = 3;
    } else if (folder.starts_with("\\\\")) {
        // \\?\ and \\.\ are not folders but ways past the normal form.
        const size_t server = folder.find('\\', 2);
        if (server == std::string_view::npos || server == 2 || folder[2] == '?' ||
            folder[2] == '.')
            return false;
        const size_t share = folder.find('\\', server + 1);
        if (share == std::string_view::npos || share == server + 1) return false;
        for (const char c : folder.substr(2, share - 2))
            if (c != '\\' && isForbidden(c)) return false;
        partsFrom = share + 1;
    } else {
        return false;
    }

    std::string_view rest = folder.substr(partsFrom);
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
    return sameIgnoringCase(last, edition.setCode + "JMR");
}

std::optional<ElevatedCopyRequest> elevatedCopyRequest(std::string_view commandLine,
                                                       const Edition& edition) {
    const std::vector<std::string> arguments = commandLineArguments(commandLine);
    bool named = false;
    for (const std::string& argument : arguments)
        named = named || sameIgnoringCase(argument, kElevatedCopySwitch);
    if (!named) return std::nullopt;
    if (arguments.size() == 2 && sameIgnoringCase(arguments[0], kElevatedCopySwitch) &&
        isSetFolderOf(arguments[1], edition))
        return ElevatedCopyRequest{arguments[1]};
    return ElevatedCopyRequest{};
}

int runElevatedCopy(platform::Files& files, const Edition& edition, const std::string& setFolder) {
    std::string folder = setFolder;
    if (folder.ends_with('\\')) folder.pop_back();
    // There already, usually: the setup's own attempt found it or was refused.
    (void)files.createFolder(folder);

    const auto programFolder = files.programFolder();
    // Without its own folder it has nothing of its own to copy.
    if (!programFolder) return kElevatedQuestionNotCopied;
    std::string source = *programFolder;
    if (!source.ends_with('\\')) source += "\\";
    const struct {
        std::string name;
        int missing;
        int notCopied;
    } dataFiles[] = {
        {edition.setCode + "Q.DAT", kElevatedQuestionMissing, kElevatedQuestionNotCopied},
        {edition.setCode + "PIC.DAT", kElevatedPictureMissing, kElevatedPictureNotCopied},
    };
    for (const auto& file : dataFiles) {
        const std::string from = source + file.name;
        const std::string to = folder + "\\" + file.name;
        // A source that is its own target is in place already.
        if (files.sameFile(from, to)) continue;
        if (const auto copied = files.copyFile(from, to); !copied)
            return copied.error().number == platform::kFileNotFound ? file.missing
                                                                     : file.notCopied;
    }
    return kBothCopied;
}

}  // namespace setup
