// A copy read back from the disk, not from what the system's cache kept of
// the writes: a write the disk lost shows only there.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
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

// Digests a file's chunks (kDigestChunk) on threads of their own while the
// caller reads the next: under Wine the hash costs some five times what a
// read from the cache does. Each chunk is read into a buffer of its own,
// aligned for unbuffered reads; where no thread can be had, the caller's
// thread digests each chunk as it is given.
class ParallelDigest {
public:
    // For a file of `size` bytes.
    explicit ParallelDigest(long long size);
    ~ParallelDigest();
    ParallelDigest(const ParallelDigest&) = delete;
    ParallelDigest& operator=(const ParallelDigest&) = delete;

    // False where not even one buffer could be had.
    explicit operator bool() const { return buffers_ != nullptr; }
    // A buffer of kDigestChunk bytes for the next chunk, once the chunk it
    // last held is digested; the caller's until digest().
    char* next();
    // The next chunk, `size` bytes of next()'s buffer: kDigestChunk but for
    // the last one. It is read from no more once the next call of next()
    // hands the same buffer out again, or finish() returns.
    void digest(DWORD size);
    Digest finish();

private:
    class Slot;
    void collect(Slot& slot);

    void* buffers_;
    std::unique_ptr<Slot> slots_[2];
    unsigned count_ = 0;
    unsigned turn_ = 0;  // the slot whose buffer goes out next
    DigestBuilder digest_;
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
