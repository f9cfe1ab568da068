#include "platform/win32/files/read_back.h"

#include <algorithm>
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

// A multiple of any sector size there is, and the buffers' alignment too:
// VirtualAlloc aligns to 64 KiB. Each read asks for a whole chunk, the last
// as well; the file's end, sector or not, cuts it short.
constexpr DWORD kReadChunk = kDigestChunk;

// Reads at offsets: nothing else of the handle is relied on. A read that
// stops short before the size read at the start leaves the file shorter
// than that, which its digest then shows.
Result<Digest> digestOf(HANDLE file, const std::atomic<bool>* stop) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) return lastFailure();
    // All three buffers read at once: the caller needs only the hashes.
    ChunkReader chunks(file, size.QuadPart, ChunkReader::Reads::ToEnd, 3, stop);
    if (!chunks) return failure(ERROR_NOT_ENOUGH_MEMORY);
    DigestBuilder digest;
    for (long long done = 0; done < size.QuadPart;) {
        const ChunkReader::Chunk chunk = chunks.next();
        if (chunk.error != ERROR_SUCCESS) return failure(chunk.error);
        if (chunk.size == 0) break;
        digest.addChunk(chunk.hash, chunk.size);
        done += chunk.size;
        if (chunk.size < kReadChunk) break;
    }
    return digest.finish();
}

}  // namespace

UniqueFile openToRead(OpenFileFunction open, const std::wstring& name, DWORD flags) {
    return UniqueFile(open(name.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

ChunkReader::ChunkReader(HANDLE file, long long size, Reads reads, unsigned threads,
                         const std::atomic<bool>* stop)
    : file_(file), size_(size),
      count_(static_cast<DWORD>((size + static_cast<long long>(kDigestChunk) - 1) >> 20)),
      reads_(reads), stop_(stop), hash_(chunkHashOfThisProcessor()) {
    static_assert(kDigestChunk == 1 << 20);
    // One chunk is read on the caller's thread: under Wine a thread costs
    // more to start than a chunk to hash.
    if (count_ > 1)
        buffers_ = static_cast<char*>(
            VirtualAlloc(nullptr, kBuffers * kDigestChunk, MEM_COMMIT, PAGE_READWRITE));
    if (buffers_) {
        bufferCount_ = kBuffers;
    } else {
        buffers_ = static_cast<char*>(
            VirtualAlloc(nullptr, kDigestChunk, MEM_COMMIT, PAGE_READWRITE));
        return;
    }
    for (unsigned i = 0; i < threads && i < kBuffers; ++i) {
        if (!threads_[i].emplace(&run, this)) break;
        threaded_ = true;
    }
}

ChunkReader::~ChunkReader() {
    AcquireSRWLockExclusive(&lock_);
    ended_ = true;
    ReleaseSRWLockExclusive(&lock_);
    WakeAllConditionVariable(&freed_);
    for (auto& thread : threads_) thread.reset();  // done with the buffers before they go
    if (buffers_) VirtualFree(buffers_, 0, MEM_RELEASE);
}

DWORD ChunkReader::sizeOf(DWORD index) const {
    return static_cast<DWORD>(std::min(static_cast<long long>(kDigestChunk),
                                       size_ - (static_cast<long long>(index) << 20)));
}

ChunkReader::Chunk ChunkReader::read(DWORD index) const {
    char* const buffer = buffers_ + (index % bufferCount_) * kDigestChunk;
    const long long offset = static_cast<long long>(index) << 20;
    const DWORD want = sizeOf(index);
    Chunk chunk{buffer, 0, 0, ERROR_SUCCESS};
    if (stop_ && *stop_) {
        chunk.error = ERROR_OPERATION_ABORTED;
        return chunk;
    }
    // Unbuffered, a read asks for whole sectors: the chunk, the last as well.
    const DWORD ask = reads_ == Reads::ToEnd ? kReadChunk : want;
    while (chunk.size < want) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + chunk.size);
        at.OffsetHigh = static_cast<DWORD>((offset + chunk.size) >> 32);
        DWORD got = 0;
        if (!ReadFile(file_, buffer + chunk.size, ask - chunk.size, &got, &at)) {
            chunk.error = GetLastError();
            if (chunk.error != ERROR_HANDLE_EOF) return chunk;
            chunk.error = ERROR_SUCCESS;
        }
        chunk.size += std::min(got, want - chunk.size);
        if (reads_ == Reads::ToEnd) break;
        // A source that reads other than its size says is a fault of the reading.
        if (got == 0) {
            chunk.error = ERROR_READ_FAULT;  // shorter
            return chunk;
        }
    }
    chunk.hash = hash_(buffer, chunk.size);
    return chunk;
}

DWORD WINAPI ChunkReader::run(void* self) {
    auto& reader = *static_cast<ChunkReader*>(self);
    AcquireSRWLockExclusive(&reader.lock_);
    for (;;) {
        // A chunk goes into the buffer of the one kBuffers before it, free
        // once the caller has asked for the chunk after that.
        while (!reader.ended_ && reader.claimed_ < reader.count_ &&
               reader.claimed_ >= reader.released_ + kBuffers)
            SleepConditionVariableSRW(&reader.freed_, &reader.lock_, INFINITE, 0);
        if (reader.ended_ || reader.claimed_ >= reader.count_) break;
        const DWORD index = reader.claimed_++;
        ReleaseSRWLockExclusive(&reader.lock_);
        const Chunk chunk = reader.read(index);
        AcquireSRWLockExclusive(&reader.lock_);
        reader.slots_[index % kBuffers] = {index + 1, chunk};
        // The caller reads no further.
        if (chunk.error != ERROR_SUCCESS || chunk.size < reader.sizeOf(index)) reader.ended_ = true;
        WakeAllConditionVariable(&reader.read_);
    }
    ReleaseSRWLockExclusive(&reader.lock_);
    return 0;
}

ChunkReader::Chunk ChunkReader::next() {
    if (!threaded_) return read(taken_++);
    AcquireSRWLockExclusive(&lock_);
    released_ = taken_;  // the chunk given before
    WakeAllConditionVariable(&freed_);
    const DWORD index = taken_++;
    const Slot& slot = slots_[index % kBuffers];
    while (slot.after != index + 1) SleepConditionVariableSRW(&read_, &lock_, INFINITE, 0);
    const Chunk chunk = slot.chunk;
    ReleaseSRWLockExclusive(&lock_);
    return chunk;
}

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
    return digestOf(file, stop);
}

Result<DiskDigest> digestFromDisk(const std::wstring& name, OpenFileFunction open) {
    auto opened = openForReadBack(name, open);
    if (!opened) return std::unexpected(opened.error());
    auto digest = digestOf(opened->file.get(), nullptr);
    // Some file systems take the unbuffered open and refuse its reads.
    if (!digest && opened->cachedBecause.empty() && refusesUnbuffered(digest.error().system)) {
        const UniqueFile file = openToRead(open, name, 0);
        if (!file) return fileFailure(GetLastError());
        opened->cachedBecause = digest.error().description;
        digest = digestOf(file.get(), nullptr);
    }
    if (!digest) return std::unexpected(digest.error());
    return DiskDigest{*digest, std::move(opened->cachedBecause)};
}

}  // namespace platform::win32
