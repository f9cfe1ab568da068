// Finding, creating and deleting files, and where the program itself lives.
#include "platform/win32/files/files.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/win32/files/api_path.h"
#include "platform/win32/files/file_copy.h"
#include "platform/win32/files/file_identity.h"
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

class Win32HeldFile final : public HeldFile {
public:
    explicit Win32HeldFile(UniqueFile file) : file_(std::move(file)) {}
    std::uint64_t handleValue() const override {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(file_.get()));
    }

private:
    UniqueFile file_;
};

// Exactly `size` bytes from where the file stands, or the system's code.
Status readExactly(HANDLE file, char* data, DWORD size) {
    while (size > 0) {
        DWORD got = 0;
        if (!ReadFile(file, data, size, &got, nullptr)) return lastFailure();
        if (got == 0) return failure(ERROR_HANDLE_EOF);
        data += got;
        size -= got;
    }
    return {};
}

constexpr DWORD kCompareChunk = 1024 * 1024;

// Reads the second file of a comparison on a thread of its own, one chunk
// each time it is told, while the caller reads the first.
class SideReader {
public:
    explicit SideReader(HANDLE file)
        : file_(file), buffer_(kCompareChunk), go_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          done_(CreateEventW(nullptr, FALSE, FALSE, nullptr)), thread_(&run, this) {}
    ~SideReader() {
        quit_ = true;
        if (go_) SetEvent(go_.get());
    }
    SideReader(const SideReader&) = delete;
    SideReader& operator=(const SideReader&) = delete;

    bool ready() const { return go_ && done_ && thread_; }
    void start(DWORD size) {
        size_ = size;
        SetEvent(go_.get());
    }
    const Status& finish() {
        WaitForSingleObject(done_.get(), INFINITE);
        return read_;
    }
    const char* data() const { return buffer_.data(); }

private:
    static DWORD WINAPI run(void* self) {
        auto& reader = *static_cast<SideReader*>(self);
        for (;;) {
            if (WaitForSingleObject(reader.go_.get(), INFINITE) != WAIT_OBJECT_0 || reader.quit_)
                return 0;
            reader.read_ = readExactly(reader.file_, reader.buffer_.data(), reader.size_);
            SetEvent(reader.done_.get());
        }
    }

    HANDLE file_;
    std::vector<char> buffer_;
    UniqueHandle go_;
    UniqueHandle done_;
    DWORD size_ = 0;
    Status read_;
    bool quit_ = false;  // read only after `go_`, which orders it
    JoinedThread thread_;  // last: joined before the rest goes
};

Result<bool> compareSideBySide(HANDLE a, HANDLE b, long long size) {
    SideReader side(b);
    if (!side.ready()) return lastFailure();
    std::vector<char> buffer(kCompareChunk);
    for (long long rest = size; rest > 0;) {
        const auto chunk = static_cast<DWORD>(std::min<long long>(rest, kCompareChunk));
        side.start(chunk);
        const Status own = readExactly(a, buffer.data(), chunk);
        const Status& other = side.finish();
        if (!own) return std::unexpected(own.error());
        if (!other) return std::unexpected(other.error());
        if (std::memcmp(buffer.data(), side.data(), chunk) != 0) return false;
        rest -= chunk;
    }
    return true;
}

Result<UniqueFile> openToRead(const std::string& path) {
    const auto name = apiPath(path);
    if (!name) return std::unexpected(name.error());
    UniqueFile file(CreateFileW(name->c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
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
    LARGE_INTEGER sizeA, sizeB;
    if (!GetFileSizeEx(first->get(), &sizeA) || !GetFileSizeEx(second->get(), &sizeB))
        return lastFailure();
    if (sizeA.QuadPart != sizeB.QuadPart) return false;
    if (sizeA.QuadPart == 0) return true;
    // On the worker, so the windows answer meanwhile; the two files read side
    // by side, for under Wine a read costs more than the comparing.
    Result<bool> same = true;
    auto compare = [&] { same = compareSideBySide(first->get(), second->get(), sizeA.QuadPart); };
    if (const auto ran = runOnWorker(compare); !ran) return std::unexpected(ran.error());
    return same;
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
    const DWORD attributes = GetFileAttributesW(target->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return fileFailure(GetLastError());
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
