#include "setup/command_line.h"

#include "setup/ascii.h"

namespace setup {

namespace {

}  // namespace

// Byte by byte: every character that matters is ASCII, and no byte of a
// multi-byte UTF-8 character is.
std::vector<std::string> splitArguments(std::string_view text) {
    std::vector<std::string> arguments;
    size_t at = 0;
    while (at < text.size() && isBlank(text[at])) ++at;
    while (at < text.size()) {
        std::string argument;
        size_t backslashes = 0;
        // Quotes in the current run: odd while a quoted part is open.
        int quotes = 0;
        while (at < text.size() && !(isBlank(text[at]) && quotes == 0)) {
            const char c = text[at];
            if (c == '\\') {
                argument += c;
                ++backslashes;
                ++at;
                continue;
            }
            if (c != '"') {
                argument += c;
                backslashes = 0;
                ++at;
                continue;
            }
            if (backslashes % 2 == 0) {
                argument.resize(argument.size() - backslashes / 2);
                ++quotes;
            } else {
                argument.resize(argument.size() - backslashes / 2 - 1);
                argument += '"';
            }
            backslashes = 0;
            ++at;
            // A run of quotes: every third is a literal one.
            while (at < text.size() && text[at] == '"') {
                if (++quotes == 3) {
                    argument += '"';
                    quotes = 0;
                }
                ++at;
            }
            if (quotes == 2) quotes = 0;
        }
        arguments.push_back(std::move(argument));
        while (at < text.size() && isBlank(text[at])) ++at;
    }
    return arguments;
}

Options parseCommandLine(std::string_view text) {
    Options options;
    for (const std::string& argument : splitArguments(text)) {
        if (argument.empty() || (argument[0] != '/' && argument[0] != '-')) continue;
        const std::string name = upperAscii(std::string_view(argument).substr(1));
        // What a deployment engine or an administrator tries first.
        if (name == "S" || name == "SILENT" || name == "VERYSILENT" || name == "QUIET") {
            options.silent = true;
        } else if (name == "?" || name == "HELP") {
            options.help = true;
        } else if (name.starts_with("LOG=") && argument.size() > 5) {
            options.logFile = argument.substr(5);
        } else if (!options.unknownSwitch) {
            options.unknownSwitch = argument;
        }
    }
    return options;
}

}  // namespace setup
