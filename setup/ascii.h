// The few characters the setup reads by their ASCII meaning: the blanks
// between arguments, the letters of switches, drive letters and the set's own
// names, which the file system compares without case. Nothing else folds: a
// byte of a multi-byte UTF-8 character is never ASCII.
#pragma once

#include <string>
#include <string_view>

namespace setup {

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

inline bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

inline char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string upperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = upperAscii(c);
    return upper;
}

}  // namespace setup
