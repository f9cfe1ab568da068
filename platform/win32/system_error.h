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

}  // namespace platform::win32
