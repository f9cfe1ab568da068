// Finding, creating and deleting files, and where the program itself lives.
#include "platform/win32/files/files.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/win32/files/api_path.h"
#include "platform/win32/files/file_copy.h"
#include "platform/win32/files/file_identity.h"
#include "platform/win32/files/read_back.h"
#include "platform/win32/handles.h"
#include "platform/win32/system/errors.h"
#include "platform/win32/system/growing_buffer.h"
#include "platform/win32/system/program_path.h"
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
    auto value = fillByLength([name](wchar_t* buffer, DWORD size) {
        SetLastError(ERROR_SUCCESS);  // an empty value is 0 too
        return GetEnvironmentVariableW(name, buffer, size);
    });
    return value ? std::move(*value) : std::wstring();
}

// Besides * and ?, FindFirstFile treats < > " as the old DOS wildcards.
bool hasWildcard(std::wstring_view name) {
    return name.find_first_of(L"*?<>\"") != std::wstring_view::npos;
}

}  // namespace

std::wstring folderOfModule(std::wstring path) {
    path = withoutExtendedPrefix(std::move(path));
    const size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos) return path;
    path.resize(slash);
    if (path.size() == 2 && path[1] == L':') path += L'\\';
    return path;
}

Win32Files::Win32Files(std::wstring tempPrefix) : tempPrefix_(std::move(tempPrefix)) {}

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

Result<Copied> Win32Files::copyFile(const std::string& from, const std::string& to) {
    const auto source = apiPath(from);
    if (!source) return std::unexpected(source.error());
    const auto target = fullPath(to);
    if (!target) return std::unexpected(target.error());
    // A large file from a slow stick or disc takes long; the windows answer meanwhile.
    Result<Copied> copied;
    auto copy = [&] { copied = copyThenReplace(*source, *target, tempPrefix_); };
    if (const auto ran = runOnWorker(copy); !ran) return std::unexpected(ran.error());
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
    // Freeing a large file's blocks can take the file system a while.
    DWORD code = ERROR_SUCCESS;
    auto remove = [&] {
        if (!DeleteFileW(target->c_str())) code = GetLastError();
    };
    if (const auto ran = runOnWorker(remove); !ran) return ran;
    if (code != ERROR_SUCCESS) return fileFailure(code);
    return {};
}

namespace {

// Reads a held file to its digest on a thread of its own.
class DigestReader {
public:
    explicit DigestReader(HANDLE file) : file_(file), thread_(&run, this) {}
    // A digest not waited for is not needed: its copy did not happen.
    ~DigestReader() { stop_ = true; }
    DigestReader(const DigestReader&) = delete;
    DigestReader& operator=(const DigestReader&) = delete;
    // The windows answer while it is waited for.
    Result<Digest> finish() {
        if (!thread_) return failure(ERROR_NO_SYSTEM_RESOURCES);  // no thread to read it
        auto wait = [this] { WaitForSingleObject(thread_.get(), INFINITE); };
        if (const auto ran = runOnWorker(wait); !ran) return std::unexpected(ran.error());
        return digest_;
    }

private:
    static DWORD WINAPI run(void* self) {
        auto& reader = *static_cast<DigestReader*>(self);
        reader.digest_ = digestOfFile(reader.file_, &reader.stop_);
        return 0;
    }

    HANDLE file_;
    std::atomic<bool> stop_ = false;
    Result<Digest> digest_;  // written by the thread, read once it has ended
    JoinedThread thread_;    // last: joined before the rest goes
};

class Win32HeldFile final : public HeldFile {
public:
    explicit Win32HeldFile(UniqueFile file) : file_(std::move(file)) {}
    std::uint64_t handleValue() const override {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(file_.get()));
    }
    void startDigest() override {
        if (!reader_) reader_ = std::make_unique<DigestReader>(file_.get());
    }
    Result<Digest> digest() override {
        startDigest();
        return reader_->finish();
    }

private:
    UniqueFile file_;
    std::unique_ptr<DigestReader> reader_;  // ends before the handle it reads
};

Result<UniqueFile> openToRead(const std::string& path) {
    const auto name = apiPath(path);
    if (!name) return std::unexpected(name.error());
    UniqueFile file = win32::openToRead(*name, 0);
    if (!file) return fileFailure(GetLastError());
    return file;
}

}  // namespace

Result<std::unique_ptr<HeldFile>> Win32Files::holdForReading(const std::string& path) {
    const auto name = apiPath(path);
    if (!name) return std::unexpected(name.error());
    // Others may read it, nobody change or delete it while it is handed over.
    UniqueFile file(CreateFileW(name->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return fileFailure(GetLastError());
    // A device or a pipe opens by name too; a folder not without backup semantics.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return failure(ERROR_INVALID_FUNCTION);
    return std::unique_ptr<HeldFile>(std::make_unique<Win32HeldFile>(std::move(file)));
}

Result<bool> Win32Files::sameContents(const std::string& a, const std::string& b) {
    auto first = openToRead(a);
    if (!first) return std::unexpected(first.error());
    auto second = openToRead(b);
    if (!second) return std::unexpected(second.error());
    // Each read to its digest, on the worker so the windows answer meanwhile.
    Result<Digest> digestA = Digest{}, digestB = Digest{};
    auto read = [&] {
        digestA = digestOfFile(first->get());
        if (digestA) digestB = digestOfFile(second->get());
    };
    if (const auto ran = runOnWorker(read); !ran) return std::unexpected(ran.error());
    if (!digestA) return std::unexpected(digestA.error());
    if (!digestB) return std::unexpected(digestB.error());
    return *digestA == *digestB;
}

Result<ReadBack> Win32Files::readBack(const std::string& path, const Digest& expected) {
    const auto name = apiPath(path);
    if (!name) return std::unexpected(name.error());
    Result<DiskDigest> read = failure(ERROR_INVALID_FUNCTION);
    auto readAll = [&] { read = digestFromDisk(*name); };
    if (const auto ran = runOnWorker(readAll); !ran) return std::unexpected(ran.error());
    if (!read) return std::unexpected(read.error());
    return ReadBack{read->digest == expected, std::move(read->cachedBecause)};
}

Result<std::string> Win32Files::normalFolder(const std::string& path) {
    auto full = fullPath(path);
    if (!full) return std::unexpected(full.error());
    std::wstring folder = std::move(*full);
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    // Short names made long where the folder is there; where it is not yet,
    // its parent's, with its own name as given.
    const auto longForm = [](const std::wstring& name) -> std::optional<std::wstring> {
        const std::wstring apiName = forApi(name);
        auto made = fillByLength([&](wchar_t* buffer, DWORD size) {
            return GetLongPathNameW(apiName.c_str(), buffer, size);
        });
        if (!made) return std::nullopt;
        return withoutExtendedPrefix(std::move(*made));
    };
    if (auto whole = longForm(folder)) return toUtf8(*whole);
    const size_t slash = folder.find_last_of(L'\\');
    if (slash != std::wstring::npos && slash >= 3) {
        if (auto parent = longForm(folder.substr(0, slash)))
            return toUtf8(*parent + folder.substr(slash));
    }
    return toUtf8(folder);
}

Status Win32Files::clearReadOnly(const std::string& path) {
    const auto target = apiPath(path);
    if (!target) return std::unexpected(target.error());
    // The Ex form, as fileSize asks: one import fewer.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(target->c_str(), GetFileExInfoStandard, &data))
        return fileFailure(GetLastError());
    const DWORD attributes = data.dwFileAttributes;
    if (!(attributes & FILE_ATTRIBUTE_READONLY)) return {};
    if (!SetFileAttributesW(target->c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}))
        return lastFailure();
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

VirtualStoreFolders Win32Files::virtualStore() {
    VirtualStoreFolders folders;
    if (const std::wstring local = environmentVariable(L"LOCALAPPDATA"); isAbsolute(local))
        folders.store = toUtf8(local) + "\\VirtualStore";
    for (const wchar_t* name : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"})
        if (const std::wstring folder = environmentVariable(name); isAbsolute(folder))
            folders.protectedFolders.push_back(toUtf8(folder));
    // The system's own, not the one a terminal server session gives each user.
    const auto windows = fillByLength([](wchar_t* buffer, DWORD size) {
        return GetSystemWindowsDirectoryW(buffer, size);
    });
    if (windows && isAbsolute(*windows)) folders.protectedFolders.push_back(toUtf8(*windows));
    return folders;
}

}  // namespace platform::win32
