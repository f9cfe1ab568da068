// The elevated copy's reads and writes. What a standard user controls here is
// the setup's process, its data files and any folder of their own: so the
// data is read through the setup's own handles, never by a name, and the
// target folder is checked from the handle that was opened, not from its name.
#include "platform/win32/files/elevated_copy_system.h"

#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <optional>
#include <string_view>
#include <utility>

#include "platform/win32/files/api_path.h"
#include "platform/win32/files/file_copy.h"
#include "platform/win32/files/file_identity.h"
#include "platform/win32/files/files.h"
#include "platform/win32/files/held_folder.h"
#include "platform/win32/system/errors.h"
#include "platform/win32/system/growing_buffer.h"
#include "platform/win32/system/program_path.h"
#include "platform/win32/system/text.h"

namespace platform::win32 {

namespace {

std::optional<DWORD> parentProcessId() {
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return std::nullopt;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry))
        if (entry.th32ProcessID == self) return entry.th32ParentProcessID;
    return std::nullopt;
}

std::optional<ULONGLONG> creationTime(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::nullopt;
    return ULONGLONG{created.dwHighDateTime} << 32 | created.dwLowDateTime;
}

std::optional<std::wstring> imageOf(HANDLE process) {
    auto name = fillGrowing(std::wstring(MAX_PATH, L'\0'), [&](std::wstring& buffer) {
        DWORD length = static_cast<DWORD>(buffer.size());
        if (QueryFullProcessImageNameW(process, 0, buffer.data(), &length))
            return BufferFill{ERROR_SUCCESS, length};
        const DWORD code = GetLastError();
        if (code == ERROR_INSUFFICIENT_BUFFER)
            return BufferFill{ERROR_MORE_DATA, static_cast<DWORD>(buffer.size() * 2)};
        return BufferFill{code};
    });
    if (!name) return std::nullopt;
    return std::move(*name);
}

// One file, however the two names are spelled (FileIdentity).
bool sameFileByName(const std::wstring& a, const std::wstring& b) {
    const auto identityA = identityOfName(forApi(a));
    const auto identityB = identityOfName(forApi(b));
    return identityA && identityB && identityA->sameFileAs(*identityB);
}

// Whether `handle` was opened with `access`, as the system granted it.
bool grants(HANDLE handle, ACCESS_MASK access) {
    PUBLIC_OBJECT_BASIC_INFORMATION info{};
    ULONG returned = 0;
    if (NtQueryObject(handle, ObjectBasicInformation, &info, sizeof info, &returned) < 0)
        return false;
    return (info.GrantedAccess & access) == access;
}

}  // namespace

bool isLocalFixedDrive(wchar_t letter) {
    const wchar_t root[] = {letter, L':', L'\\', L'\0'};
    if (GetDriveTypeW(root) != DRIVE_FIXED) return false;
    const wchar_t device[] = {letter, L':', L'\0'};
    wchar_t target[MAX_PATH];
    if (QueryDosDeviceW(device, target, MAX_PATH) == 0) return false;
    return !std::wstring_view(target).starts_with(LR"(\??\)");
}

namespace {

UniqueHandle openPart(const std::wstring& path) {
    // No FILE_SHARE_DELETE: while it is open, no part can be renamed away and
    // a link put in its place.
    return UniqueHandle(CreateFileW(forApi(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
}

}  // namespace

Result<std::vector<UniqueHandle>> openCheckedFolder(const std::wstring& folder) {
    if (folder.size() < 4 || folder[1] != L':' || folder[2] != L'\\' ||
        !isLocalFixedDrive(folder[0]))
        return failure(ERROR_NOT_SUPPORTED);
    return openFolderWithoutLinks(folder);
}

Result<std::vector<UniqueHandle>> openFolderWithoutLinks(const std::wstring& folder) {
    if (folder.size() < 4 || folder[1] != L':' || folder[2] != L'\\')
        return failure(ERROR_BAD_PATHNAME);
    std::vector<UniqueHandle> parts;
    for (size_t end = 2; end != std::wstring::npos;) {
        end = folder.find(L'\\', end + 1);
        // The drive's root with its separator, each part after it without.
        const std::wstring part = folder.substr(0, end == 2 ? 3 : end);
        UniqueHandle opened = openPart(part);
        if (!opened) return fileFailure(GetLastError());
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(opened.get(), &info)) return lastFailure();
        if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return failure(ERROR_CANT_ACCESS_FILE);
        parts.push_back(std::move(opened));
    }
    // Where a link on the way was not told as a reparse point (Wine's links),
    // the path the system resolved the name to shows it.
    if (!isAt(parts.back().get(), folder)) return failure(ERROR_CANT_ACCESS_FILE);
    return parts;
}

Win32ElevatedCopySystem::Win32ElevatedCopySystem(std::wstring tempPrefix)
    : tempPrefix_(std::move(tempPrefix)) {}

Status Win32ElevatedCopySystem::adoptParent(std::uint32_t processId) {
    const auto parent = parentProcessId();
    if (!parent || *parent != processId) return failure(ERROR_ACCESS_DENIED);
    UniqueHandle process(OpenProcess(PROCESS_DUP_HANDLE | PROCESS_QUERY_LIMITED_INFORMATION,
                                     FALSE, processId));
    if (!process) return lastFailure();
    // A parent gone and its id given to a later process is not the parent.
    const auto parentCreated = creationTime(process.get());
    const auto selfCreated = creationTime(GetCurrentProcess());
    if (!parentCreated || !selfCreated || *parentCreated > *selfCreated)
        return failure(ERROR_ACCESS_DENIED);
    const auto image = imageOf(process.get());
    const auto self = programPath();
    if (!image || !self || !sameFileByName(*image, *self)) return failure(ERROR_ACCESS_DENIED);
    parent_ = std::move(process);
    return {};
}

Status Win32ElevatedCopySystem::openSetFolder(const std::string& folder,
                                              const std::string& gameExe) {
    auto wide = fullPath(folder);
    if (!wide) return std::unexpected(wide.error());
    // The parts above it first, so the folder is made in a checked place.
    const size_t slash = wide->find_last_of(L'\\');
    if (slash == std::wstring::npos || slash < 3) return failure(ERROR_BAD_PATHNAME);
    auto above = openCheckedFolder(wide->substr(0, slash));
    if (!above) return std::unexpected(above.error());
    const HANDLE parent = above->back().get();
    // Only a game's folder, as the setup's own checks require: one that holds
    // the game's program, a file and no link.
    const auto game = openInFolder(parent, toWide(gameExe), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   FILE_OPEN, FILE_NON_DIRECTORY_FILE);
    if (!game) return std::unexpected(game.error());
    BY_HANDLE_FILE_INFORMATION gameInfo;
    if (GetFileType(game->get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(game->get(), &gameInfo) ||
        (gameInfo.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !isAt(game->get(), wide->substr(0, slash + 1) + toWide(gameExe)))
        return failure(ERROR_FILE_NOT_FOUND);
    // Made in the parent held open, not by a name looked up again.
    const auto made = openInFolder(parent, wide->substr(slash + 1), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN_IF,
                                   FILE_DIRECTORY_FILE);
    if (!made) return std::unexpected(made.error());
    auto parts = openCheckedFolder(*wide);
    if (!parts) return std::unexpected(parts.error());
    folder_ = std::move(*wide);
    path_ = std::move(*parts);
    return {};
}

Status Win32ElevatedCopySystem::copyFromParent(std::uint64_t handle, const std::string& name) {
    if (!parent_ || path_.empty()) return failure(ERROR_INVALID_HANDLE);
    if (name.empty() || name.find_first_of("\\/:") != std::string::npos)
        return failure(ERROR_INVALID_NAME);
    // A 32-bit process's handle, never cut to its low bits.
    if (handle == 0 || handle > UINT32_MAX) return failure(ERROR_INVALID_HANDLE);
    HANDLE duplicated = nullptr;
    // With the access the parent was granted: asking for more could be
    // granted to an administrator where the user was refused.
    if (!DuplicateHandle(parent_.get(),
                         reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle)),
                         GetCurrentProcess(), &duplicated, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return lastFailure();
    const UniqueFile source(duplicated);
    if (!grants(source.get(), FILE_READ_DATA)) return failure(ERROR_ACCESS_DENIED);
    // Only a file on a disk: not a pipe, a device, a folder or a process.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(source.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(source.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return failure(ERROR_INVALID_HANDLE);
    return copyHandleIntoFolder(source.get(), path_.back().get(), folder_, toWide(name),
                                tempPrefix_);
}

}  // namespace platform::win32
