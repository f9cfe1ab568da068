// The running program's own file, for its folder, for starting it again and
// for telling it apart from a file it is handed.
#pragma once

#include <string>

#include "platform/platform.h"

namespace platform::win32 {

// The running program's own file, as the loader reports it.
Result<std::wstring> programPath();

}  // namespace platform::win32
