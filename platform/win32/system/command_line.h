// The text of the command line that setup::parseCommandLine reads.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// What follows the program's name, as CommandLineToArgvW skips it: a name in
// quotes ends at the next quote, any other at the first space or tab; the
// blanks after it go too.
std::wstring_view afterProgramName(std::wstring_view commandLine);

// This process's arguments (GetCommandLineW) in UTF-8.
std::string commandLineArguments();

}  // namespace platform::win32
