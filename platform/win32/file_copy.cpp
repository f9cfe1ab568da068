// Copy to a temporary file beside the target, flush, check, then move it over.
#include "platform/win32/file_copy.h"

#include <windows.h>

#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32/api_path.h"
#include "platform/win32/system_error.h"
#include "platform/win32/unique_handle.h"

namespace platform::win32 {

namespace {

using UniqueFile = Unique<HANDLE, &CloseHandle>;

std::unexpected<Error> failure(DWORD code) { return std::unexpected(systemError(code)); }
std::unexpected<Error> lastFailure() { return failure(GetLastError()); }

// The temporary copy; deleted again unless it has become the target.
class TempFile {
public:
    TempFile(std::wstring path, UniqueFile file) : path_(std::move(path)), file_(std::move(file)) {}
    TempFile(TempFile&& other) noexcept
        : path_(std::exchange(other.path_, {})), file_(std::move(other.file_)) {}
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile() {
        file_.reset();
        if (!path_.empty()) DeleteFileW(path_.c_str());
    }

    HANDLE handle() const { return file_.get(); }
    const std::wstring& path() const { return path_; }
    void close() { file_.reset(); }
    void keep() { path_.clear(); }

private:
    std::wstring path_;
    UniqueFile file_;
};

constexpr wchar_t kTempPrefix[] = L"~g6copy";
constexpr wchar_t kTempSuffix[] = L".tmp";

bool isTempName(std::wstring_view name) {
    const std::wstring_view prefix = kTempPrefix, suffix = kTempSuffix;
    auto same = [](std::wstring_view a, std::wstring_view b) {
        return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                    static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
    };
    return name.size() > prefix.size() + suffix.size() &&
           same(name.substr(0, prefix.size()), prefix) &&
           same(name.substr(name.size() - suffix.size()), suffix);
}

// What a copy killed half way (power cut, task manager) left behind. A copy
// still running elsewhere holds its file open, so deleting it fails harmlessly.
void removeLeftoverTemps(const std::wstring& folder) {
    const std::wstring pattern = forApi(folder + kTempPrefix + L"*" + kTempSuffix);
    WIN32_FIND_DATAW found;
    const HANDLE raw = FindFirstFileW(pattern.c_str(), &found);
    if (raw == INVALID_HANDLE_VALUE) return;
    const Unique<HANDLE, &FindClose> find(raw);
    do {
        // The pattern also matches short names; only the long name counts.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isTempName(found.cFileName))
            DeleteFileW(forApi(folder + found.cFileName).c_str());
    } while (FindNextFileW(find.get(), &found));
}

// In the target's own folder, so the final move is a rename on one volume.
std::expected<TempFile, DWORD> createTempBeside(const std::wstring& target) {
    const std::wstring folder = target.substr(0, target.find_last_of(L'\\') + 1);
    removeLeftoverTemps(folder);
    const std::wstring stem =
        folder + kTempPrefix + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring path = forApi(stem + std::to_wstring(attempt) + kTempSuffix);
        const HANDLE raw = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (raw != INVALID_HANDLE_VALUE) return TempFile(std::move(path), UniqueFile(raw));
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return std::unexpected(code);
    }
    return std::unexpected(static_cast<DWORD>(ERROR_FILE_EXISTS));
}

Status writeAll(HANDLE file, const char* data, DWORD size) {
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file, data, size, &written, nullptr)) return lastFailure();
        if (written == 0) return failure(ERROR_WRITE_FAULT);
        data += written;
        size -= written;
    }
    return {};
}

Result<long long> copyContents(HANDLE from, HANDLE to) {
    // The same whatever the size of the file. Larger buffers measured slower:
    // the bytes pass through the processor's cache twice, in and out.
    std::vector<char> buffer(64 * 1024);
    long long total = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return lastFailure();
        if (got == 0) return total;
        if (auto written = writeAll(to, buffer.data(), got); !written)
            return std::unexpected(written.error());
        total += got;
    }
}

}  // namespace

Status copyThenReplace(const std::wstring& source, const std::wstring& target) {
    const HANDLE raw = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return std::unexpected(systemError(code, kFileNotFound));
        return failure(code);
    }
    UniqueFile in(raw);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(in.get(), &size)) return lastFailure();
    FILETIME lastWrite{};
    const bool haveTime = GetFileTime(in.get(), nullptr, nullptr, &lastWrite);

    // Windows refuses to replace a read-only file or a folder; Wine running as
    // root does not, so refuse here before anything is written.
    const std::wstring targetPath = forApi(target);
    const DWORD attributes = GetFileAttributesW(targetPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return failure(ERROR_ACCESS_DENIED);

    auto temp = createTempBeside(target);
    if (!temp) return failure(temp.error());

    const auto copied = copyContents(in.get(), temp->handle());
    if (!copied) return std::unexpected(copied.error());
    if (!FlushFileBuffers(temp->handle())) return lastFailure();
    LARGE_INTEGER written;
    if (!GetFileSizeEx(temp->handle(), &written)) return lastFailure();
    if (*copied != size.QuadPart || written.QuadPart != size.QuadPart)
        return failure(ERROR_WRITE_FAULT);
    if (haveTime) SetFileTime(temp->handle(), nullptr, nullptr, &lastWrite);

    // Both closed first: the move needs the temporary file free, and copying a
    // file onto itself needs the source free too.
    temp->close();
    in.reset();
    if (!MoveFileExW(temp->path().c_str(), targetPath.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return lastFailure();
    temp->keep();
    return {};
}

}  // namespace platform::win32
