/*
 * Tells whether two files hold the same bytes. Both are opened before anything is compared and
 * stay open until the answer is known. Different sizes settle it without reading; otherwise the
 * files are read in turn, one full buffer each, until a pass brings nothing. A failure to open,
 * measure or read is returned as an error, not as a difference.
 */
#include "platform/win32/files/same_contents.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/system/errors.h"

namespace platform::win32 {

namespace {

Result<UniqueFile> openForReading(const std::wstring& path) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return fileFailure(GetLastError());
    return file;
}

// Fills `buffer` unless the file ends first; how much it holds then.
Result<DWORD> readFull(HANDLE file, std::vector<char>& buffer) {
    DWORD total = 0;
    // ReadFile may return fewer bytes than asked. Without the loop the two buffers could stop at
    // different offsets and equal files would seem to differ.
    while (total < buffer.size()) {
        DWORD got = 0;
        if (!ReadFile(file, buffer.data() + total, static_cast<DWORD>(buffer.size()) - total,
                      &got, nullptr))
            return lastFailure();
        if (got == 0) break;
        total += got;
    }
    return total;
}

}  // namespace

Result<bool> sameContents(const std::wstring& a, const std::wstring& b) {
    auto first = openForReading(a);
    if (!first) return std::unexpected(first.error());
    auto second = openForReading(b);
    if (!second) return std::unexpected(second.error());
    LARGE_INTEGER sizeA, sizeB;
    if (!GetFileSizeEx(first->get(), &sizeA) || !GetFileSizeEx(second->get(), &sizeB))
        return lastFailure();
    if (sizeA.QuadPart != sizeB.QuadPart) return false;

    std::vector<char> bufferA(256 * 1024), bufferB(bufferA.size());
    // Two equal files of 600 KB take passes of 256, 256 and 88 KB, then one of 0 that returns
    // true; two empty files get there at once.
    for (;;) {
        const auto gotA = readFull(first->get(), bufferA);
        if (!gotA) return std::unexpected(gotA.error());
        const auto gotB = readFull(second->get(), bufferB);
        if (!gotB) return std::unexpected(gotB.error());
        if (*gotA != *gotB || std::memcmp(bufferA.data(), bufferB.data(), *gotA) != 0)
            return false;
        if (*gotA == 0) return true;
    }
}

}  // namespace platform::win32
