#include "platform/win32/files/read_back.h"

#include <utility>

#include "platform/win32/system/errors.h"

namespace platform::win32 {

namespace {

// What a file system says where it cannot read a file unbuffered at all,
// as opposed to a fault of the file or the disk.
bool refusesUnbuffered(DWORD code) {
    return code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED ||
           code == ERROR_INVALID_FUNCTION;
}

// A multiple of any sector size there is, and the buffer's alignment too:
// VirtualAlloc aligns to 64 KiB. Each read asks for a whole chunk, the last
// as well; the file's end, sector or not, cuts it short.
constexpr DWORD kReadChunk = 1024 * 1024;

class AlignedBuffer {
public:
    AlignedBuffer() : data_(VirtualAlloc(nullptr, kReadChunk, MEM_COMMIT, PAGE_READWRITE)) {}
    ~AlignedBuffer() {
        if (data_) VirtualFree(data_, 0, MEM_RELEASE);
    }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    void* data() const { return data_; }

private:
    void* data_;
};

// Reads at offsets: nothing else of the handle is relied on. A read that
// stops short before the size read at the start leaves the file shorter
// than that, which its digest then shows.
Result<Digest> digestOf(HANDLE file, void* buffer, const std::atomic<bool>* stop) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) return lastFailure();
    DigestBuilder digest;
    for (long long done = 0; done < size.QuadPart;) {
        if (stop && *stop) return failure(ERROR_OPERATION_ABORTED);
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(done);
        at.OffsetHigh = static_cast<DWORD>(done >> 32);
        DWORD got = 0;
        if (!ReadFile(file, buffer, kReadChunk, &got, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return lastFailure();
        }
        if (got > size.QuadPart - done) got = static_cast<DWORD>(size.QuadPart - done);
        digest.add(buffer, got);
        done += got;
        if (got < kReadChunk) break;
    }
    return digest.finish();
}

UniqueFile openToRead(OpenFileFunction open, const std::wstring& name, DWORD flags) {
    return UniqueFile(open(name.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

}  // namespace

Result<ReadBackFile> openForReadBack(const std::wstring& name, OpenFileFunction open) {
    UniqueFile file = openToRead(open, name, FILE_FLAG_NO_BUFFERING);
    if (file) return ReadBackFile{std::move(file), {}};
    const DWORD code = GetLastError();
    if (!refusesUnbuffered(code)) return fileFailure(code);
    file = openToRead(open, name, 0);
    if (!file) return fileFailure(GetLastError());
    return ReadBackFile{std::move(file), systemMessage(code)};
}

Result<Digest> digestOfFile(HANDLE file, const std::atomic<bool>* stop) {
    const AlignedBuffer buffer;
    if (!buffer.data()) return lastFailure();
    return digestOf(file, buffer.data(), stop);
}

Result<DiskDigest> digestFromDisk(const std::wstring& name, OpenFileFunction open) {
    auto opened = openForReadBack(name, open);
    if (!opened) return std::unexpected(opened.error());
    const AlignedBuffer buffer;
    if (!buffer.data()) return lastFailure();
    auto digest = digestOf(opened->file.get(), buffer.data(), nullptr);
    // Some file systems take the unbuffered open and refuse its reads.
    if (!digest && opened->cachedBecause.empty() && refusesUnbuffered(digest.error().system)) {
        const UniqueFile file = openToRead(open, name, 0);
        if (!file) return fileFailure(GetLastError());
        opened->cachedBecause = digest.error().description;
        digest = digestOf(file.get(), buffer.data(), nullptr);
    }
    if (!digest) return std::unexpected(digest.error());
    return DiskDigest{*digest, std::move(opened->cachedBecause)};
}

}  // namespace platform::win32
