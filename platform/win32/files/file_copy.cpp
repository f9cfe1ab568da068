// Copy to a temporary file beside the target, flush, check, then move it over.
#include "platform/win32/files/file_copy.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/decimal.h"
#include "platform/win32/files/api_path.h"
#include "platform/win32/files/held_folder.h"
#include "platform/win32/files/read_back.h"
#include "platform/win32/handles.h"
#include "platform/win32/system/errors.h"

namespace platform::win32 {

namespace {

// The temporary copy; deleted again unless it has become the target. While
// it is open it is deleted through its handle, so no name can be turned to
// another file meanwhile.
class TempFile {
public:
    TempFile(std::wstring path, UniqueFile file) : path_(std::move(path)), file_(std::move(file)) {}
    TempFile(TempFile&& other) noexcept
        : path_(std::exchange(other.path_, {})), file_(std::move(other.file_)) {}
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile() {
        if (path_.empty()) return;
        if (file_) {
            if (deleteThroughHandle(file_.get())) return;
            file_.reset();
        }
        DeleteFileW(path_.c_str());
    }

    HANDLE handle() const { return file_.get(); }
    const std::wstring& path() const { return path_; }
    void close() { file_.reset(); }
    void keep() { path_.clear(); }

private:
    std::wstring path_;
    UniqueFile file_;
};

constexpr wchar_t kTempSeparator = L'~';
constexpr std::wstring_view kTempSuffix = L".tmp";
constexpr std::uint32_t kTempAttempts = 100;

// Decimal digits without std::to_wstring: no wide printf in the binary.
std::wstring decimal(std::uint32_t n) {
    wchar_t digits[10];
    size_t count = 0;
    do {
        digits[count++] = static_cast<wchar_t>(L'0' + n % 10);
        n /= 10;
    } while (n != 0);
    std::wstring text;
    while (count > 0) text += digits[--count];
    return text;
}

// "<prefix><process id>~<attempt>.tmp", "~g6copy~17~0.tmp" for G6: a form no
// person would give a file.
std::wstring tempName(std::wstring_view prefix, std::uint32_t processId, std::uint32_t attempt) {
    return std::wstring(prefix) + decimal(processId) + kTempSeparator + decimal(attempt) +
           std::wstring(kTempSuffix);
}

bool isTempName(std::wstring_view prefix, std::wstring_view name) {
    // Case and all: the system keeps a name as it was written.
    if (!name.starts_with(prefix) || !name.ends_with(kTempSuffix)) return false;
    name.remove_prefix(prefix.size());
    name.remove_suffix(kTempSuffix.size());
    const size_t separator = name.find(kTempSeparator);
    if (separator == std::wstring_view::npos) return false;
    // Only what decimal() writes.
    const auto processId = parsePlainDecimal(name.substr(0, separator), UINT32_MAX);
    const auto attempt = parsePlainDecimal(name.substr(separator + 1), UINT32_MAX);
    return processId && attempt && *attempt < kTempAttempts;
}

// What a copy killed half way (power cut, task manager) left behind. A copy
// still running elsewhere holds its file open, so deleting it fails harmlessly.
void removeLeftoverTemps(const std::wstring& folder, std::wstring_view prefix) {
    const std::wstring pattern =
        forApi(folder + std::wstring(prefix) + L"*" + std::wstring(kTempSuffix));
    WIN32_FIND_DATAW found;
    // FindFirstFileW's search, by the Ex form the files take too: one import fewer.
    const UniqueFind find(FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &found,
                                           FindExSearchNameMatch, nullptr, 0));
    if (!find) return;
    do {
        // The pattern also matches short names and names of the family's own;
        // only a long name of exactly our form counts.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isTempName(prefix, found.cFileName))
            DeleteFileW(forApi(folder + found.cFileName).c_str());
    } while (FindNextFileW(find.get(), &found));
}

// In the target's own folder, so the final move is a rename on one volume.
std::expected<TempFile, DWORD> createTempBeside(const std::wstring& target,
                                                std::wstring_view prefix, bool removeLeftovers) {
    const std::wstring folder = target.substr(0, target.find_last_of(L'\\') + 1);
    if (removeLeftovers) removeLeftoverTemps(folder, prefix);
    for (std::uint32_t attempt = 0; attempt < kTempAttempts; ++attempt) {
        std::wstring path = forApi(folder + tempName(prefix, GetCurrentProcessId(), attempt));
        // Made new, never opened: a link planted under the name is refused.
        // Shared for reading alone, which the copy's proof reads it by.
        UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                    nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
        if (file) return TempFile(std::move(path), std::move(file));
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

// Exactly `size` bytes from the start, read at their offsets: the handle may
// be shared with another process, whose file position is none of ours. A
// source with more or fewer bytes than that is refused, not cut or padded.
// The bytes are digested as they pass, so the source is read once: their
// digest. `proof`, where there is one, is told of each write.
Result<Digest> copyContents(HANDLE from, long long size, HANDLE to, CopyProof* proof) {
    // The same whatever the size of the file. Read, hashed and written by this
    // thread alone, a chunk at a time, as the system reads ahead: a thread
    // reading the next chunk meanwhile made the copy no faster and cost a
    // fifth more processor time.
    ChunkReader chunks(from, size, ChunkReader::Reads::Exact, 0, 1);
    if (!chunks) return failure(ERROR_NOT_ENOUGH_MEMORY);
    DigestBuilder digest;
    for (long long done = 0; done < size;) {
        const ChunkReader::Chunk chunk = chunks.next();
        if (chunk.error != ERROR_SUCCESS) return failure(chunk.error);
        if (auto written = writeAll(to, chunk.data, chunk.size); !written)
            return std::unexpected(written.error());
        digest.addChunk(chunk.hash, chunk.size);
        done += chunk.size;
        if (proof) proof->written(done);
    }
    OVERLAPPED past{};
    past.Offset = static_cast<DWORD>(size);
    past.OffsetHigh = static_cast<DWORD>(size >> 32);
    DWORD more = 0;
    char extra;  // not into a buffer that may still be read into
    if (ReadFile(from, &extra, 1, &more, &past) && more != 0)
        return failure(ERROR_READ_FAULT);  // longer
    return digest.finish();
}

// From the open source into a new temporary file beside `target`, read back
// from the disk as it is written, then over the target if it reads back whole.
Result<Copied> replaceFrom(HANDLE in, const std::wstring& target, std::wstring_view tempPrefix,
                           bool removeLeftovers, UniqueFile* closeBeforeMove) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(in, &size)) return lastFailure();
    FILETIME lastWrite{};
    const bool haveTime = GetFileTime(in, nullptr, nullptr, &lastWrite);

    // Refused in a folder this user may not write (kPermissionDenied), the
    // first step there: nothing else may answer first for such a folder.
    auto temp = createTempBeside(target, tempPrefix, removeLeftovers);
    if (!temp) return creationFailure(temp.error());

    // A folder is refused before anything is written (Wine running as root
    // would replace it); a read-only file of the set's is replaced all the same.
    const std::wstring targetPath = forApi(target);
    const auto openTarget = [&targetPath] {
        return UniqueFile(CreateFileW(targetPath.c_str(),
                                      FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
    };
    std::optional<ReadOnlyCleared> readOnly;
    if (const UniqueFile existing = openTarget()) {
        auto cleared = ReadOnlyCleared::from(existing.get(), target,
                                             ReadOnlyCleared::by(openTarget));
        if (!cleared) return std::unexpected(cleared.error());
        readOnly.emplace(std::move(*cleared));
    }

    CopyProof proof(temp->handle(), size.QuadPart);
    const auto digest = copyContents(in, size.QuadPart, temp->handle(), &proof);
    if (!digest) return std::unexpected(digest.error());
    if (!FlushFileBuffers(temp->handle())) return lastFailure();
    LARGE_INTEGER written;
    if (!GetFileSizeEx(temp->handle(), &written)) return lastFailure();
    if (written.QuadPart != size.QuadPart) return failure(ERROR_WRITE_FAULT);
    const auto back = proof.finish(size.QuadPart);
    if (!back) return std::unexpected(back.error());
    Copied copied{*digest, ReadBack{back->digest == *digest, back->cachedBecause}};
    if (!copied.readBack->same) return copied;  // the temporary file goes, the target stays
    if (haveTime) SetFileTime(temp->handle(), nullptr, nullptr, &lastWrite);

    // Closed first: the move needs the temporary file free, and copying a
    // file onto itself needs the source free too.
    temp->close();
    if (closeBeforeMove) closeBeforeMove->reset();
    if (!MoveFileExW(temp->path().c_str(), targetPath.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return lastFailure();
    temp->keep();
    if (readOnly) readOnly->done();
    return copied;
}

}  // namespace

Result<Copied> copyThenReplace(const std::wstring& source, const std::wstring& target,
                               std::wstring_view tempPrefix) {
    UniqueFile in(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in) return fileFailure(GetLastError());
    return replaceFrom(in.get(), target, tempPrefix, true, &in);
}

namespace {

// The elevated copy's temporary file, deleted through its handle unless it
// has become the target.
struct HeldTemp {
    UniqueFile file;
    bool kept = false;
    ~HeldTemp() {
        if (file && !kept) deleteThroughHandle(file.get());
    }
};

}  // namespace

void removeLeftoverTempsIn(HANDLE folder, const std::wstring& folderPath,
                           std::wstring_view prefix) {
    const auto listing = openInFolder(folder, L"", FILE_LIST_DIRECTORY,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      FILE_OPEN, FILE_DIRECTORY_FILE);
    if (!listing) return;
    const auto entries = entriesOf(listing->get());
    if (!entries) return;
    for (const FolderEntry& entry : *entries) {
        if ((entry.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            !isTempName(prefix, entry.name))
            continue;
        // Not shared: one a copy still running holds is left to it.
        const auto file = openInFolder(folder, entry.name, DELETE | FILE_READ_ATTRIBUTES, 0,
                                       FILE_OPEN, FILE_NON_DIRECTORY_FILE);
        if (!file) continue;
        // Only a file of its own as a copy makes it: one name, no link, and
        // there and nowhere else (Wine's links are no reparse points, but
        // their final path shows where they lead).
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileType(file->get()) != FILE_TYPE_DISK ||
            !GetFileInformationByHandle(file->get(), &info) ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            info.nNumberOfLinks != 1 || !isAt(file->get(), folderPath + L"\\" + entry.name))
            continue;
        deleteThroughHandle(file->get());
    }
}

Status copyHandleIntoFolder(HANDLE source, HANDLE folder, const std::wstring& folderPath,
                            std::wstring_view name, std::wstring_view tempPrefix) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(source, &size)) return lastFailure();
    FILETIME lastWrite{};
    const bool haveTime = GetFileTime(source, nullptr, nullptr, &lastWrite);

    const auto openTarget = [folder, name] {
        auto opened = openInFolder(folder, name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   FILE_OPEN, 0);
        return opened ? std::move(*opened) : UniqueHandle();
    };
    std::optional<ReadOnlyCleared> readOnly;
    if (const UniqueHandle existing = openTarget()) {
        auto cleared = ReadOnlyCleared::from(existing.get(),
                                             folderPath + L"\\" + std::wstring(name),
                                             ReadOnlyCleared::by(openTarget));
        if (!cleared) return std::unexpected(cleared.error());
        readOnly.emplace(std::move(*cleared));
    }

    removeLeftoverTempsIn(folder, folderPath, tempPrefix);
    HeldTemp temp;
    for (std::uint32_t attempt = 0; !temp.file; ++attempt) {
        if (attempt == kTempAttempts) return failure(ERROR_FILE_EXISTS);
        auto made = openInFolder(folder, tempName(tempPrefix, GetCurrentProcessId(), attempt),
                                 GENERIC_WRITE | DELETE, 0, FILE_CREATE, FILE_NON_DIRECTORY_FILE);
        if (made) {
            temp.file = std::move(*made);
        } else if (made.error().system != ERROR_FILE_EXISTS &&
                   made.error().system != ERROR_ALREADY_EXISTS) {
            return creationFailure(made.error().system);
        }
    }

    // Its digest is the setup's to take, through the handle it holds.
    if (auto copied = copyContents(source, size.QuadPart, temp.file.get(), nullptr); !copied)
        return std::unexpected(copied.error());
    if (!FlushFileBuffers(temp.file.get())) return lastFailure();
    LARGE_INTEGER written;
    if (!GetFileSizeEx(temp.file.get(), &written)) return lastFailure();
    if (written.QuadPart != size.QuadPart) return failure(ERROR_WRITE_FAULT);
    if (haveTime) SetFileTime(temp.file.get(), nullptr, nullptr, &lastWrite);

    // Moved through its own handle, into the folder held: no name is looked
    // up from the drive's root.
    if (auto moved = renameInFolder(temp.file.get(), folder, name); !moved) return moved;
    temp.kept = true;
    FlushFileBuffers(temp.file.get());
    if (readOnly) readOnly->done();
    return {};
}

}  // namespace platform::win32
