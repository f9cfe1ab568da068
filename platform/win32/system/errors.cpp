// The system's own wording of an error, in the user's language.
#include "platform/win32/system/errors.h"

#include <windows.h>

#include "platform/decimal.h"
#include "platform/win32/handles.h"
#include "platform/win32/system/text.h"

namespace platform::win32 {

std::string systemMessage(std::uint32_t code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const UniqueLocal owned(buffer);

    std::string prefix = "エラー " + decimal(code);
    if (length == 0 || buffer == nullptr) return prefix;
    std::wstring_view text(buffer, length);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.remove_suffix(1);
    if (text.empty()) return prefix;
    return prefix + ": " + toUtf8(text);
}

Error systemError(std::uint32_t code, int number) {
    return Error{number, code, systemMessage(code)};
}

// The code is read as the argument, before building the message can overwrite it.
std::unexpected<Error> lastFailure() { return failure(GetLastError()); }

// A missing file and a missing folder share one number; the system's code stays in the Error.
std::unexpected<Error> fileFailure(std::uint32_t code) {
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return std::unexpected(systemError(code, kFileNotFound));
    return failure(code);
}

std::unexpected<Error> creationFailure(std::uint32_t code) {
    if (code == ERROR_ACCESS_DENIED) return std::unexpected(systemError(code, kPermissionDenied));
    return failure(code);
}

}  // namespace platform::win32
