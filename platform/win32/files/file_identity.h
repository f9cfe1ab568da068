// Which file a name or an open handle is: the volume serial and file index,
// and the final path where those say nothing.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace platform::win32 {

// Where the file system gives no identity, a volume serial or a file index of
// 0 (two file systems linked under one drive, a network share), equal numbers
// say nothing: there the path the system resolves the name to must agree too.
struct FileIdentity {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
    std::optional<std::wstring> finalPath;  // read only where the numbers are no identity

    bool numbersIdentify() const { return volume != 0 && (indexHigh != 0 || indexLow != 0); }
    bool sameNumbers(const FileIdentity& other) const {
        return volume == other.volume && indexHigh == other.indexHigh &&
               indexLow == other.indexLow;
    }
    bool sameFileAs(const FileIdentity& other) const;
};

// Nothing where the file cannot be opened, one that does not exist among them.
std::optional<FileIdentity> identityOf(const std::string& path);
// `name` as the file functions take it (forApi).
std::optional<FileIdentity> identityOfName(const std::wstring& name);
std::optional<FileIdentity> identityOf(HANDLE file);

}  // namespace platform::win32
