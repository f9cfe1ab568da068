#include "platform/win32/files/read_back.h"

#include <algorithm>
#include <utility>

#include "platform/win32/files/held_folder.h"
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
    ChunkReader chunks(file, size.QuadPart, ChunkReader::Reads::ToEnd, 3, 3, stop);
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

UniqueFile openToRead(const std::wstring& name, DWORD flags) {
    return UniqueFile(CreateFileW(name.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

ChunkReader::ChunkReader(HANDLE file, long long size, Reads reads, unsigned threads,
                         unsigned buffers, const std::atomic<bool>* stop)
    : file_(file), size_(size),
      count_(static_cast<DWORD>((size + static_cast<long long>(kDigestChunk) - 1) >>
                                kDigestChunkShift)),
      reads_(reads), stop_(stop), hash_(chunkHashOfThisProcessor()) {
    // One chunk is read on the caller's thread: under Wine a thread costs
    // more to start than a chunk to hash.
    buffers = std::min<unsigned>(buffers, kMaxBuffers);
    if (count_ > 1 && buffers > 1)
        buffers_ = static_cast<char*>(
            VirtualAlloc(nullptr, buffers * kDigestChunk, MEM_COMMIT, PAGE_READWRITE));
    if (buffers_) {
        bufferCount_ = buffers;
    } else {
        buffers_ = static_cast<char*>(
            VirtualAlloc(nullptr, kDigestChunk, MEM_COMMIT, PAGE_READWRITE));
        return;
    }
    for (unsigned i = 0; i < threads && i < bufferCount_; ++i) {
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
                                       size_ - (static_cast<long long>(index) << kDigestChunkShift)));
}

ChunkReader::Chunk ChunkReader::read(DWORD index) const {
    char* const buffer = buffers_ + (index % bufferCount_) * kDigestChunk;
    const long long offset = static_cast<long long>(index) << kDigestChunkShift;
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
        // A chunk goes into the buffer of the one bufferCount_ before it,
        // free once the caller has asked for the chunk after that.
        while (!reader.ended_ && reader.claimed_ < reader.count_ &&
               reader.claimed_ >= reader.released_ + reader.bufferCount_)
            SleepConditionVariableSRW(&reader.freed_, &reader.lock_, INFINITE, 0);
        if (reader.ended_ || reader.claimed_ >= reader.count_) break;
        const DWORD index = reader.claimed_++;
        ReleaseSRWLockExclusive(&reader.lock_);
        const Chunk chunk = reader.read(index);
        AcquireSRWLockExclusive(&reader.lock_);
        reader.slots_[index % reader.bufferCount_] = {index + 1, chunk};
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
    const Slot& slot = slots_[index % bufferCount_];
    while (slot.after != index + 1) SleepConditionVariableSRW(&read_, &lock_, INFINITE, 0);
    const Chunk chunk = slot.chunk;
    ReleaseSRWLockExclusive(&lock_);
    return chunk;
}

namespace {

// Each span flushed and read while the next is written: some thirty flushes
// a gigabyte, which cost the copy no more than one flush of it all.
constexpr long long kProofSpan = 32LL << 20;
constexpr DWORD kProofShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

// The same file, by no name that could be turned elsewhere meanwhile: the
// empty name in the file's own handle, as ReOpenFile opens it.
Result<UniqueHandle> reopenToRead(HANDLE file, bool unbuffered) {
    return openInFolder(file, L"", GENERIC_READ, kProofShare, FILE_OPEN,
                        FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY |
                            (unbuffered ? FILE_NO_INTERMEDIATE_BUFFERING : 0));
}

namespace {

Result<UniqueHandle> reopenBy(ReopenFunction reopen, HANDLE file, bool unbuffered) {
    return reopen ? reopen(file, unbuffered) : reopenToRead(file, unbuffered);
}

}  // namespace

Result<ReadBackFile> reopenForReadBack(HANDLE written, ReopenFunction reopen) {
    auto file = reopenBy(reopen, written, true);
    if (file) return ReadBackFile{std::move(*file), {}};
    const Error refusal = file.error();
    if (!refusesUnbuffered(refusal.system)) return std::unexpected(refusal);
    file = reopenBy(reopen, written, false);
    if (!file) return std::unexpected(file.error());
    return ReadBackFile{std::move(*file), refusal.description};
}

CopyProof::CopyProof(HANDLE written, long long expectedSize, ReopenFunction reopen)
    : written_(written), expectedSize_(expectedSize), reopen_(reopen) {
    auto opened = reopenForReadBack(written, reopen);
    if (!opened) {
        failed_ = opened.error();
        return;
    }
    cachedBecause_ = std::move(opened->cachedBecause);
    if (!readThrough(std::move(opened->file))) return;
    // Where no thread can be had, finish() reads it all.
    if (expectedSize > kProofSpan) thread_.emplace(&run, this);
}

bool CopyProof::readThrough(UniqueFile reader) {
    reader_ = std::move(reader);  // the reader before, if any, reads no more
    chunks_.emplace(reader_.get(), expectedSize_, ChunkReader::Reads::ToEnd, 0, 1);
    if (*chunks_) return true;
    failed_ = systemError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
}

CopyProof::~CopyProof() {
    AcquireSRWLockExclusive(&lock_);
    stop_ = true;
    ReleaseSRWLockExclusive(&lock_);
    WakeAllConditionVariable(&more_);
    thread_.reset();
}

void CopyProof::written(long long size) {
    if (!thread_) return;
    AcquireSRWLockExclusive(&lock_);
    const bool wake = size / kProofSpan != writtenSize_ / kProofSpan;
    writtenSize_ = size;
    ReleaseSRWLockExclusive(&lock_);
    if (wake) WakeAllConditionVariable(&more_);
}

DWORD WINAPI CopyProof::run(void* self) {
    auto& proof = *static_cast<CopyProof*>(self);
    for (;;) {
        AcquireSRWLockExclusive(&proof.lock_);
        while (!proof.stop_ && proof.finalSize_ < 0 &&
               proof.writtenSize_ - proof.proven_ < kProofSpan)
            SleepConditionVariableSRW(&proof.more_, &proof.lock_, INFINITE, 0);
        const bool stop = proof.stop_ || proof.finalSize_ >= 0;
        const long long end = proof.writtenSize_ / kDigestChunk * kDigestChunk;
        ReleaseSRWLockExclusive(&proof.lock_);
        // The end is finish()'s to read, on this thread's heels.
        if (stop || !proof.proveUpTo(end, true)) return 0;
    }
}

bool CopyProof::proveUpTo(long long end, bool flush) {
    if (flush && !FlushFileBuffers(written_)) {
        failed_ = lastFailure().error();
        return false;
    }
    while (!cut_ && proven_ < end) {
        const ChunkReader::Chunk chunk = chunks_->next();
        if (chunk.error != ERROR_SUCCESS) {
            // Some file systems take the unbuffered open and refuse its reads,
            // from the first.
            if (proven_ != 0 || !cachedBecause_.empty() || !refusesUnbuffered(chunk.error)) {
                failed_ = systemError(chunk.error);
                return false;
            }
            auto cached = reopenBy(reopen_, written_, false);
            if (!cached) {
                failed_ = cached.error();
                return false;
            }
            cachedBecause_ = systemMessage(chunk.error);
            if (!readThrough(std::move(*cached))) return false;
            continue;
        }
        digest_.addChunk(chunk.hash, chunk.size);
        // Shorter than written: the digest shows it, and nothing after counts.
        cut_ = chunk.size <
               std::min(static_cast<long long>(kDigestChunk), expectedSize_ - proven_);
        proven_ += chunk.size;
    }
    return true;
}

Result<DiskDigest> CopyProof::finish(long long size) {
    if (thread_) {
        AcquireSRWLockExclusive(&lock_);
        finalSize_ = size;
        ReleaseSRWLockExclusive(&lock_);
        WakeAllConditionVariable(&more_);
        thread_.reset();
    }
    if (!failed_) proveUpTo(size, false);
    chunks_.reset();
    reader_.reset();  // the copy is moved next, which needs it free
    if (failed_) return std::unexpected(*failed_);
    return DiskDigest{digest_.finish(), cachedBecause_};
}

// Opened by name once, then anew through that handle as the copy's proof opens
// its file: one way to fall back to the cache, and the same file for both.
Result<ReadBackFile> openForReadBack(const std::wstring& name, ReopenFunction reopen) {
    const UniqueFile file = openToRead(name, 0);
    if (!file) return fileFailure(GetLastError());
    return reopenForReadBack(file.get(), reopen);
}

Result<Digest> digestOfFile(HANDLE file, const std::atomic<bool>* stop) {
    return digestOf(file, stop);
}

Result<DiskDigest> digestFromDisk(const std::wstring& name, ReopenFunction reopen) {
    auto opened = openForReadBack(name, reopen);
    if (!opened) return std::unexpected(opened.error());
    auto digest = digestOf(opened->file.get(), nullptr);
    // Some file systems take the unbuffered open and refuse its reads.
    if (!digest && opened->cachedBecause.empty() && refusesUnbuffered(digest.error().system)) {
        const auto cached = reopenBy(reopen, opened->file.get(), false);
        if (!cached) return std::unexpected(cached.error());
        opened->cachedBecause = digest.error().description;
        digest = digestOf(cached->get(), nullptr);
    }
    if (!digest) return std::unexpected(digest.error());
    return DiskDigest{*digest, std::move(opened->cachedBecause)};
}

}  // namespace platform::win32
