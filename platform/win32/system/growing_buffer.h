// The system's functions that hand back a text of unknown length want a
// buffer, and a larger one again while the answer does not fit. This is that
// loop, once.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <expected>

namespace platform::win32 {

// What one call with the buffer said: ERROR_SUCCESS with the units written,
// ERROR_MORE_DATA with the units needed (0 where the function does not say),
// or the failure.
struct BufferFill {
    DWORD error = ERROR_SUCCESS;
    std::size_t units = 0;
};

// Calls `fill(buffer)` with `buffer` grown until its answer fits, and returns
// the buffer cut to the units written.
template <class Buffer, class Fill>
std::expected<Buffer, DWORD> fillGrowing(Buffer buffer, Fill fill) {
    for (;;) {
        const BufferFill answer = fill(buffer);
        if (answer.error == ERROR_MORE_DATA) {
            buffer.resize(std::max(answer.units, buffer.size() * 2));
            continue;
        }
        if (answer.error != ERROR_SUCCESS) return std::unexpected(answer.error);
        buffer.resize(answer.units);
        return buffer;
    }
}

}  // namespace platform::win32
