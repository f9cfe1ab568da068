// A copy read back from the disk, not from what the system's cache kept of
// the writes: a write the disk lost shows only there.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/win32/handles.h"

namespace platform::win32 {

// Opens a file anew through a handle of it, unbuffered or not; a function, so
// that a test can stand in for a file system that refuses unbuffered reads.
// Null for reopenToRead, whose address each caller would otherwise carry.
using ReopenFunction = Result<UniqueHandle> (*)(HANDLE file, bool unbuffered);
Result<UniqueHandle> reopenToRead(HANDLE file, bool unbuffered);

struct ReadBackFile {
    UniqueFile file;
    std::string cachedBecause;  // "" where it is opened unbuffered
};

// `written` opened anew to be read unbuffered, or through the cache where the
// file system refuses that.
Result<ReadBackFile> reopenForReadBack(HANDLE written, ReopenFunction reopen = nullptr);

// Reads a file's chunks (kDigestChunk each, from its start) at their offsets
// and hashes them, on threads of their own where it is given any, while the
// caller takes them in the file's order; a thread hands a chunk over without
// a call to the server (a condition variable, not an event).
// Up to three buffers, aligned for unbuffered reads: the caller may write
// one while the others are read. A file of one chunk, or where no thread can
// be had, is read and hashed on the caller's thread, a chunk as it is asked for.
class ChunkReader {
public:
    enum class Reads {
        Exact,  // each chunk's bytes to the last, a short file a read fault
        ToEnd,  // each chunk asked for whole (unbuffered), the file's end cutting it short
    };
    struct Chunk {
        const char* data;
        DWORD size;  // bytes read
        std::uint64_t hash;
        DWORD error;  // ERROR_SUCCESS, or why the chunk could not be read
    };

    // For a file of `size` bytes, read by `threads` threads at most into
    // `buffers` buffers (at most three, at least `threads`).
    ChunkReader(HANDLE file, long long size, Reads reads, unsigned threads, unsigned buffers,
                const std::atomic<bool>* stop = nullptr);
    ~ChunkReader();
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    // False where not even one buffer could be had.
    explicit operator bool() const { return buffers_ != nullptr; }
    // The next chunk, once read; its data is the caller's until the next call.
    // After a chunk with an error or fewer bytes than asked for, no more.
    Chunk next();

private:
    static constexpr DWORD kMaxBuffers = 3;
    struct Slot {
        DWORD after = 0;  // the chunk it holds, plus one: 0 for none yet
        Chunk chunk{};
    };
    static DWORD WINAPI run(void* self);
    DWORD sizeOf(DWORD index) const;  // its bytes in a file of size_
    Chunk read(DWORD index) const;

    HANDLE file_;
    long long size_;
    DWORD count_;  // chunks: four billion of them, 4 PiB
    Reads reads_;
    const std::atomic<bool>* stop_;
    ChunkHash hash_;
    DWORD bufferCount_ = 1;  // fixed before any thread starts
    char* buffers_ = nullptr;
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE read_ = CONDITION_VARIABLE_INIT;   // a slot filled
    CONDITION_VARIABLE freed_ = CONDITION_VARIABLE_INIT;  // a buffer free, or the end
    DWORD claimed_ = 0;   // chunks given to a thread
    DWORD taken_ = 0;     // chunks given to the caller
    DWORD released_ = 0;  // chunks whose buffers the caller has given back
    bool ended_ = false;  // nothing past the chunks claimed is wanted
    Slot slots_[kMaxBuffers];
    bool threaded_ = false;
    std::optional<JoinedThread> threads_[kMaxBuffers];  // last: joined before the rest goes
};

struct DiskDigest {
    Digest digest;
    std::string cachedBecause;
};

// A copy read back from the disk as it is written, a span behind the writes:
// each span flushed, then read unbuffered through a handle of its own, on a
// thread of its own, so that what is left to read once the copy is written is
// its last span. The proof is the one a read-back after the copy gives: every
// byte read from the disk once it is flushed there.
class CopyProof {
public:
    // Read through `written` opened anew (it must share reading); a file of
    // `expectedSize` bytes that fits in one span is read by finish() alone.
    CopyProof(HANDLE written, long long expectedSize, ReopenFunction reopen = nullptr);
    ~CopyProof();
    CopyProof(const CopyProof&) = delete;
    CopyProof& operator=(const CopyProof&) = delete;

    // The first `size` bytes are written, not yet flushed.
    void written(long long size);
    // All `size` bytes are written and flushed: the digest of what the disk
    // gives back. The handle it read through is closed by then.
    Result<DiskDigest> finish(long long size);

private:
    static DWORD WINAPI run(void* self);
    // Reads from proven_ to `end`, flushing first unless it is the end.
    bool proveUpTo(long long end, bool flush);
    // Reads on through `reader`, from the start.
    bool readThrough(UniqueFile reader);

    HANDLE written_;
    long long expectedSize_;
    ReopenFunction reopen_;
    UniqueFile reader_;
    std::optional<ChunkReader> chunks_;  // of reader_, a chunk as it is asked for
    std::string cachedBecause_;
    std::optional<Error> failed_;
    DigestBuilder digest_;
    long long proven_ = 0;
    bool cut_ = false;  // a chunk read back short
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE more_ = CONDITION_VARIABLE_INIT;
    long long writtenSize_ = 0;  // under lock_, as the rest below
    long long finalSize_ = -1;   // set by finish()
    bool stop_ = false;
    std::optional<JoinedThread> thread_;  // last: joined before the rest goes
};

// `name` in the form the file functions take (see api_path.h), opened to be
// read in order, shared with every kind of access; `flags` besides.
UniqueFile openToRead(const std::wstring& name, DWORD flags);

// `name` in the form the file functions take (see api_path.h), opened to be
// read unbuffered, or through the cache where the file system refuses that.
Result<ReadBackFile> openForReadBack(const std::wstring& name,
                                     ReopenFunction reopen = nullptr);

// The digest of the whole file, read at offsets through `file` as it is
// opened: nothing of the handle's position is relied on or changed. Given
// up, with ERROR_OPERATION_ABORTED, once `stop` is set.
Result<Digest> digestOfFile(HANDLE file, const std::atomic<bool>* stop = nullptr);

// The digest of the whole file at `name`, read as openForReadBack opens it.
Result<DiskDigest> digestFromDisk(const std::wstring& name, ReopenFunction reopen = nullptr);

}  // namespace platform::win32
