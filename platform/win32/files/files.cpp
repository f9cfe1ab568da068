// Finding, creating and deleting files, and where the program itself lives.
#include "platform/win32/files/files.h"

#include <windows.h>

#include <optional>

#include "platform/win32/files/api_path.h"
#include "platform/win32/files/file_copy.h"
#include "platform/win32/files/file_identity.h"
#include "platform/win32/files/same_contents.h"
#include "platform/win32/handles.h"
#include "platform/win32/system/errors.h"
#include "platform/win32/system/growing_buffer.h"
#include "platform/win32/system/text.h"
#include "platform/win32/system/worker.h"

namespace platform::win32 {

namespace {

// Codes that only say there is no such file, including for a name that could
// not be a file at all: a file used as a folder gives ERROR_INVALID_NAME, a
// relative path ERROR_BAD_PATHNAME, one too long for any file system
// ERROR_FILENAME_EXCED_RANGE.
bool meansNothingThere(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
        case ERROR_FILENAME_EXCED_RANGE:
            return true;
        default:
            return false;
    }
}

// "" where it is not set.
std::wstring environmentVariable(const wchar_t* name) {
    auto value = fillGrowing(std::wstring(MAX_PATH, L'\0'), [name](std::wstring& buffer) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length =
            GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return BufferFill{GetLastError()};
        // Too small: the size needed, terminating NUL included.
        if (length >= buffer.size()) return BufferFill{ERROR_MORE_DATA, length};
        return BufferFill{ERROR_SUCCESS, length};
    });
    return value ? std::move(*value) : std::wstring();
}

// Besides * and ?, FindFirstFile treats < > " as the old DOS wildcards.
bool hasWildcard(std::wstring_view name) {
    return name.find_first_of(L"*?<>\"") != std::wstring_view::npos;
}

}  // namespace

std::wstring folderOfModule(std::wstring path) {
    if (path.starts_with(LR"(\\?\UNC\)"))
        path = LR"(\\)" + path.substr(8);
    else if (path.starts_with(LR"(\\?\)"))
        path = path.substr(4);
    const size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos) return path;
    path.resize(slash);
    if (path.size() == 2 && path[1] == L':') path += L'\\';
    return path;
}

Win32Files::Win32Files(std::string_view setCode) : tempPrefix_(L"~") {
    for (const char c : setCode)
        tempPrefix_ += static_cast<wchar_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    tempPrefix_ += L"copy~";
}

Result<std::wstring> programPath() {
    auto path = fillGrowing(std::wstring(MAX_PATH, L'\0'), [](std::wstring& buffer) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return BufferFill{GetLastError()};
        // A full buffer means the name was cut short (XP does not even say so).
        if (length == buffer.size()) return BufferFill{ERROR_MORE_DATA};
        return BufferFill{ERROR_SUCCESS, length};
    });
    if (!path) return failure(path.error());
    return std::move(*path);
}

Result<std::string> Win32Files::programFolder() {
    auto path = programPath();
    if (!path) return std::unexpected(path.error());
    return toUtf8(folderOfModule(std::move(*path)));
}

Result<std::string> Win32Files::findFile(const std::string& path) {
    const auto full = fullPath(path);
    if (!full) {
        if (meansNothingThere(full.error().system)) return std::string();
        return std::unexpected(full.error());
    }
    const std::wstring_view name = std::wstring_view(*full).substr(full->find_last_of(L'\\') + 1);
    if (name.empty() || hasWildcard(name)) return std::string();

    const std::wstring pattern = forApi(*full);
    WIN32_FIND_DATAW found;
    UniqueFind find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0));
    DWORD code = find ? 0 : GetLastError();
    if (code == ERROR_INVALID_PARAMETER) {  // Vista knows only the standard level
        find.reset(FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &found,
                                    FindExSearchNameMatch, nullptr, 0));
        code = find ? 0 : GetLastError();
    }
    if (!find) {
        if (meansNothingThere(code)) return std::string();
        return failure(code);
    }
    // An 8.3 name can match a folder and a file at once; only a file counts.
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return toUtf8(found.cFileName);
    } while (FindNextFileW(find.get(), &found));
    return std::string();
}

Status Win32Files::createFolder(const std::string& path) {
    const auto target = apiPath(path);
    if (!target) return std::unexpected(target.error());
    if (!CreateDirectoryW(target->c_str(), nullptr)) return creationFailure(GetLastError());
    return {};
}

Status Win32Files::copyFile(const std::string& from, const std::string& to) {
    const auto source = apiPath(from);
    if (!source) return std::unexpected(source.error());
    const auto target = fullPath(to);
    if (!target) return std::unexpected(target.error());
    // A large file from a slow stick or disc takes long; the windows answer meanwhile.
    Status copied;
    auto copy = [&] { copied = copyThenReplace(*source, *target, tempPrefix_); };
    if (const auto ran = runOnWorker(copy); !ran) return ran;
    return copied;
}

bool Win32Files::sameFile(const std::string& a, const std::string& b) {
    const auto first = identityOf(a);
    if (!first) return false;
    const auto second = identityOf(b);
    return second && first->sameFileAs(*second);
}

Status Win32Files::deleteFile(const std::string& path) {
    const auto target = apiPath(path);
    if (!target) return std::unexpected(target.error());
    if (!DeleteFileW(target->c_str())) return fileFailure(GetLastError());
    return {};
}

Result<std::uint64_t> Win32Files::fileSize(const std::string& path) {
    const auto target = apiPath(path);
    if (!target) return std::unexpected(target.error());
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(target->c_str(), GetFileExInfoStandard, &data))
        return fileFailure(GetLastError());
    return std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
}

Result<bool> Win32Files::isNonEmptyFile(const std::string& path) {
    const auto name = apiPath(path);
    if (!name) {
        if (meansNothingThere(name.error().system)) return false;
        return std::unexpected(name.error());
    }
    // For no data and sharing everything, as for its identity; backup
    // semantics so that a folder opens too and can be told for what it is.
    const UniqueFile file(CreateFileW(name->c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) {
        const DWORD code = GetLastError();
        if (meansNothingThere(code)) return false;
        return failure(code);
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info)) return lastFailure();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    return info.nFileSizeHigh != 0 || info.nFileSizeLow != 0;
}

Result<bool> Win32Files::sameContents(const std::string& a, const std::string& b) {
    const auto first = apiPath(a);
    if (!first) return std::unexpected(first.error());
    const auto second = apiPath(b);
    if (!second) return std::unexpected(second.error());
    Result<bool> same = false;
    auto compare = [&] { same = win32::sameContents(*first, *second); };
    if (const auto ran = runOnWorker(compare); !ran) return std::unexpected(ran.error());
    return same;
}

VirtualStoreFolders Win32Files::virtualStore() {
    VirtualStoreFolders folders;
    if (const std::wstring local = environmentVariable(L"LOCALAPPDATA"); isAbsolute(local))
        folders.store = toUtf8(local) + "\\VirtualStore";
    for (const wchar_t* name : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"})
        if (const std::wstring folder = environmentVariable(name); isAbsolute(folder))
            folders.protectedFolders.push_back(toUtf8(folder));
    // The system's own, not the one a terminal server session gives each user.
    const auto windows = fillGrowing(std::wstring(MAX_PATH, L'\0'), [](std::wstring& buffer) {
        const UINT length =
            GetSystemWindowsDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0) return BufferFill{GetLastError()};
        if (length >= buffer.size()) return BufferFill{ERROR_MORE_DATA, length};
        return BufferFill{ERROR_SUCCESS, length};
    });
    if (windows && isAbsolute(*windows)) folders.protectedFolders.push_back(toUtf8(*windows));
    return folders;
}

}  // namespace platform::win32
