// Turns a Win32 error code into the interface's Error, worded by the system.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform::win32 {

// "エラー 5: アクセスが拒否されました。", or "エラー 5" where the system has no text.
std::string systemMessage(std::uint32_t code);

// `number` is 0 but where the caller knows that the missing thing is the very
// file asked for: only it may claim kFileNotFound.
Error systemError(std::uint32_t code, int number = 0);

// A failed call, as a Result or Status gives it back.
inline std::unexpected<Error> failure(std::uint32_t code) {
    return std::unexpected(systemError(code));
}
std::unexpected<Error> lastFailure();  // with GetLastError()'s code

// A call on one named file failed: where that file or its folder is not
// there, that is kFileNotFound.
std::unexpected<Error> fileFailure(std::uint32_t code);

// A folder, or a file in one, could not be made: where the system refuses
// this user, that is kPermissionDenied.
std::unexpected<Error> creationFailure(std::uint32_t code);

}  // namespace platform::win32
