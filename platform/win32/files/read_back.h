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

// CreateFileW's shape, so that a test can stand in for a file system that
// refuses to be read unbuffered.
using OpenFileFunction = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD,
                                         DWORD, HANDLE);

struct ReadBackFile {
    UniqueFile file;
    std::string cachedBecause;  // "" where it is opened unbuffered
};

// Reads a file's chunks (kDigestChunk each, from its start) at their offsets
// on threads of their own, each thread reading a chunk and hashing it, while
// the caller takes them in the file's order: under Wine the hash costs some
// three times what a read from the cache does, and a thread hands a chunk
// over without a call to the server (a condition variable, not an event).
// Three buffers, aligned for unbuffered reads: the caller may write one
// while two are read. A file of one chunk, or where no thread can be had,
// is read and hashed on the caller's thread, a chunk as it is asked for.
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

    // For a file of `size` bytes, read by `threads` threads at most.
    ChunkReader(HANDLE file, long long size, Reads reads, unsigned threads,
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
    static constexpr DWORD kBuffers = 3;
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
    Slot slots_[kBuffers];
    bool threaded_ = false;
    std::optional<JoinedThread> threads_[kBuffers];  // last: joined before the rest goes
};

// `name` in the form the file functions take (see api_path.h), opened to be
// read in order, shared with every kind of access; `flags` besides.
UniqueFile openToRead(OpenFileFunction open, const std::wstring& name, DWORD flags);

// `name` in the form the file functions take (see api_path.h), opened to be
// read unbuffered, or through the cache where the file system refuses that.
Result<ReadBackFile> openForReadBack(const std::wstring& name,
                                     OpenFileFunction open = &CreateFileW);

// The digest of the whole file, read at offsets through `file` as it is
// opened: nothing of the handle's position is relied on or changed. Given
// up, with ERROR_OPERATION_ABORTED, once `stop` is set.
Result<Digest> digestOfFile(HANDLE file, const std::atomic<bool>* stop = nullptr);

struct DiskDigest {
    Digest digest;
    std::string cachedBecause;
};

// The digest of the whole file at `name`, read as openForReadBack opens it.
Result<DiskDigest> digestFromDisk(const std::wstring& name, OpenFileFunction open = &CreateFileW);

}  // namespace platform::win32
