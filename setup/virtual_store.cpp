#include "setup/virtual_store.h"

#include <string_view>

#include "setup/ascii.h"

namespace setup {

namespace {

// As the file system compares names, for the ASCII letters of the protected
// folders' names; anything else must match exactly.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (upperAscii(text[i]) != upperAscii(prefix[i])) return false;
    return true;
}

bool isDriveFolder(std::string_view path) {
    return path.size() >= 3 && path[1] == ':' && path[2] == '\\' &&
           isAsciiLetter(path[0]);
}

}  // namespace

std::optional<std::string> virtualStoreFolder(const std::string& folder,
                                              const platform::VirtualStoreFolders& system) {
    if (system.store.empty() || !isDriveFolder(folder) || !folder.ends_with('\\'))
        return std::nullopt;
    for (std::string_view root : system.protectedFolders) {
        if (root.ends_with('\\')) root.remove_suffix(1);
        // A drive's root is no protected folder, and C:\Program Files is not
        // C:\Program Files (x86).
        if (root.size() < 4 || !isDriveFolder(root)) continue;
        if (startsWithIgnoringCase(folder, root) && folder[root.size()] == '\\') {
            std::string store = system.store;
            if (!store.ends_with('\\')) store += '\\';
            return store + folder.substr(3);
        }
    }
    return std::nullopt;
}

}  // namespace setup
