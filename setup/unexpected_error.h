// The report of a failure the setup cannot go on after, with the system's
// own error number and wording.
#pragma once

#include <string>

#include "platform/platform.h"

namespace setup {

inline constexpr char kUnexpectedErrorTitle[] = "予期しないエラー";
// The text is the lead, what happened, and the tail.
inline constexpr char kUnexpectedErrorLead[] = "予期しないエラーが発生しました。\n\n";
inline constexpr char kUnexpectedErrorTail[] = "\n\n終了します！";

std::string unexpectedErrorText(const platform::Error& error);

}  // namespace setup
