/*
 * Cuts the program's name and the blanks after it off the process's raw command line and returns
 * the rest as UTF-8, its quotes and inner spacing kept.
 */
#include "platform/win32/system/command_line.h"

#include <windows.h>

#include "platform/win32/system/text.h"

namespace platform::win32 {

namespace {
bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
}  // namespace

std::wstring_view afterProgramName(std::wstring_view line) {
    size_t at = 0;
    if (!line.empty() && line[0] == L'"') {
        const size_t closing = line.find(L'"', 1);
        // Without a closing quote the whole line counts as the name, leaving no arguments.
        at = closing == std::wstring_view::npos ? line.size() : closing + 1;
    } else {
        while (at < line.size() && !isBlank(line[at])) ++at;
    }
    while (at < line.size() && isBlank(line[at])) ++at;
    return line.substr(at);
}

std::string commandLineArguments() {
    const wchar_t* line = GetCommandLineW();
    return line ? toUtf8(afterProgramName(line)) : std::string();
}

}  // namespace platform::win32
