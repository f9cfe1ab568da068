#include "platform/win32/system/program_path.h"

#include <windows.h>

#include <utility>

#include "platform/win32/system/errors.h"
#include "platform/win32/system/growing_buffer.h"

namespace platform::win32 {

Result<std::wstring> programPath() {
    auto path = fillGrowing(std::wstring(MAX_PATH, L'\0'), [](std::wstring& buffer) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return BufferFill{GetLastError()};
        // A full buffer means the name was cut short (XP does not even say so).
        if (length == buffer.size()) return BufferFill{ERROR_MORE_DATA};
        return BufferFill{ERROR_SUCCESS, length};
    });
    if (!path) return failure(path.error());
    return std::move(*path);
}

}  // namespace platform::win32
