#include "platform/win32/files/file_identity.h"

#include "platform/win32/files/api_path.h"
#include "platform/win32/handles.h"
#include "platform/win32/system/growing_buffer.h"

namespace platform::win32 {

namespace {

// The name with every link resolved, or nothing where the system cannot say.
std::optional<std::wstring> finalPathOf(HANDLE file) {
    auto path = fillByLength([&](wchar_t* buffer, DWORD size) {
        return GetFinalPathNameByHandleW(file, buffer, size, FILE_NAME_NORMALIZED);
    });
    if (!path) return std::nullopt;
    return std::move(*path);
}

}  // namespace

bool FileIdentity::sameFileAs(const FileIdentity& other) const {
    if (!sameNumbers(other)) return false;
    if (numbersIdentify()) return true;
    // Where a final path cannot be had, the numbers decide as before: a copy
    // onto the file itself, its source deleted after, would lose the file,
    // while a set wrongly taken for installed keeps its sources.
    if (!finalPath || !other.finalPath) return true;
    return *finalPath == *other.finalPath;
}

std::optional<FileIdentity> identityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
    FileIdentity identity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, {}};
    if (!identity.numbersIdentify()) identity.finalPath = finalPathOf(file);
    return identity;
}

std::optional<FileIdentity> identityOf(const std::string& path) {
    const auto name = apiPath(path);
    if (!name) return std::nullopt;
    return identityOfName(*name);
}

// Opened for no data at all and sharing everything, so that neither a program
// holding the file nor the file's own permissions stand in the way.
std::optional<FileIdentity> identityOfName(const std::wstring& name) {
    const UniqueFile file(CreateFileW(name.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return std::nullopt;
    return identityOf(file.get());
}

}  // namespace platform::win32
