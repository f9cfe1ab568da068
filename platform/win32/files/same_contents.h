// Two files compared byte for byte, both read to the end.
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform::win32 {

// Both paths in the form the file functions take (see api_path.h). Another
// program may go on reading either meanwhile, none may write to it.
Result<bool> sameContents(const std::wstring& a, const std::wstring& b);

}  // namespace platform::win32
