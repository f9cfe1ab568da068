// Numbers this program writes itself and reads back, in the one form it
// writes them: plain decimal digits, no sign, no leading zero. Of UTF-8 (the
// elevated copy's arguments) and UTF-16 (the temporary files' names) alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

namespace detail {

template <typename Char>
std::optional<std::uint64_t> parsePlainDecimal(std::basic_string_view<Char> text,
                                               std::uint64_t most) {
    if (text.empty() || (text.size() > 1 && text.front() == Char('0'))) return std::nullopt;
    std::uint64_t n = 0;
    for (const Char c : text) {
        if (c < Char('0') || c > Char('9')) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - Char('0'));
        if (digit > most || n > (most - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

}  // namespace detail

// Nothing for any other text, or for a value above `most`.
inline std::optional<std::uint64_t> parsePlainDecimal(std::string_view text, std::uint64_t most) {
    return detail::parsePlainDecimal(text, most);
}
inline std::optional<std::uint64_t> parsePlainDecimal(std::wstring_view text, std::uint64_t most) {
    return detail::parsePlainDecimal(text, most);
}

}  // namespace platform
