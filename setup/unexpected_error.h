// The report of a failure the setup cannot go on after, with the system's
// own error number and wording.
#pragma once

#include <string>

#include "platform/platform.h"

namespace setup {

inline constexpr char kUnexpectedErrorTitle[] = "予期しないエラー";

std::string unexpectedErrorText(const platform::Error& error);

}  // namespace setup
