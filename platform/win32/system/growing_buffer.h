// The system's functions that hand back a text of unknown length want a
// buffer, and a larger one again while the answer does not fit. This is that
// loop, once.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <expected>
#include <string>

namespace platform::win32 {

// What one call with the buffer said: ERROR_SUCCESS with the units written,
// ERROR_MORE_DATA with the units needed (0 where the function does not say),
// or the failure.
struct BufferFill {
    DWORD error = ERROR_SUCCESS;
    std::size_t units = 0;
};

// The longest path the system gives, 32,767 characters, and its NUL: a
// function that still asks for more is refused, not fed until memory runs out
// (Wine's GetFinalPathNameByHandleW answers ERROR_MORE_DATA past MAX_PATH
// whatever the buffer).
inline constexpr std::size_t kLongestPathUnits = 32768;

// Calls `fill(buffer)` with `buffer` grown until its answer fits, and returns
// the buffer cut to the units written; never grown past `most` units
// (ERROR_FILENAME_EXCED_RANGE).
template <class Buffer, class Fill>
std::expected<Buffer, DWORD> fillGrowing(Buffer buffer, Fill fill,
                                         std::size_t most = kLongestPathUnits) {
    for (;;) {
        const BufferFill answer = fill(buffer);
        if (answer.error == ERROR_MORE_DATA) {
            if (buffer.size() >= most || answer.units > most)
                return std::unexpected(static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
            buffer.resize(std::min(most, std::max(answer.units, buffer.size() * 2)));
            continue;
        }
        if (answer.error != ERROR_SUCCESS) return std::unexpected(answer.error);
        buffer.resize(answer.units);
        return buffer;
    }
}

// The same for the many functions that return the units written, or, where
// the buffer is too small, the units needed with the terminating NUL, and 0
// for a failure: `call(buffer, size)` is the one call.
template <class Call>
std::expected<std::wstring, DWORD> fillByLength(Call call) {
    return fillGrowing(std::wstring(MAX_PATH, L'\0'), [&](std::wstring& buffer) {
        const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return BufferFill{GetLastError()};
        if (length >= buffer.size()) return BufferFill{ERROR_MORE_DATA, length};
        return BufferFill{ERROR_SUCCESS, length};
    });
}

}  // namespace platform::win32
