// Turns a Win32 error code into the interface's Error, worded by the system.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform::win32 {

// The kind of failure a code stands for; never kFileNotFound, which only the
// callers that know the missing thing is the one asked for may claim.
int errorNumberFor(std::uint32_t code);

// "エラー 5: アクセスが拒否されました。", or "エラー 5" where the system has no text.
std::string systemMessage(std::uint32_t code);

Error systemError(std::uint32_t code, int number);
inline Error systemError(std::uint32_t code) { return systemError(code, errorNumberFor(code)); }

// A failed call, as a Result or Status gives it back.
inline std::unexpected<Error> failure(std::uint32_t code) {
    return std::unexpected(systemError(code));
}
std::unexpected<Error> lastFailure();  // with GetLastError()'s code

// A call on one named file failed: where that file or its folder is not
// there, that is kFileNotFound.
std::unexpected<Error> fileFailure(std::uint32_t code);

}  // namespace platform::win32
