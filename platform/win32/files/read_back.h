// A copy read back from the disk, not from what the system's cache kept of
// the writes: a write the disk lost shows only there.
#pragma once

#include <windows.h>

#include <atomic>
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
