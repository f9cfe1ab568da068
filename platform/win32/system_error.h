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

}  // namespace platform::win32
