// The setup's switches, read from the text of its command line after the
// program's own name, split into arguments as CommandLineToArgvW splits them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace setup {

// Spaces and tabs outside quotes separate arguments; 2n backslashes before a
// quote give n and the quote opens or closes a quoted part, 2n+1 give n and a
// literal quote; a quote right after a closing one is a literal quote.
// Backslashes elsewhere are literal, so paths need no escaping.
std::vector<std::string> splitArguments(std::string_view text);

struct Options {
    bool silent = false;                 // /S, /SILENT, /VERYSILENT or /QUIET
    std::optional<std::string> logFile;  // /LOG=FILE, the last one given
    bool help = false;                   // /? or /HELP
    // The first argument that looks like a switch and is none of ours: /X,
    // and /LOG without a file name.
    std::optional<std::string> unknownSwitch;
};

// Case-insensitive, with / or - in front, in any order. An argument that is
// no switch, such as a file dropped onto the exe, is passed over.
Options parseCommandLine(std::string_view text);

}  // namespace setup
