// Whole numbers as decimal text, for every layer. std::to_string brings in the
// library's table of digit pairs and a converter per type, and any 64-bit
// division brings libgcc's: neither is used here.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// In four 16-bit pieces, so that no step divides a 64-bit number.
inline std::string decimal(std::uint64_t n) {
    std::uint32_t pieces[4] = {static_cast<std::uint32_t>(n >> 48),
                               static_cast<std::uint32_t>(n >> 32) & 0xFFFF,
                               static_cast<std::uint32_t>(n >> 16) & 0xFFFF,
                               static_cast<std::uint32_t>(n) & 0xFFFF};
    char digits[20];
    char* first = digits + sizeof digits;
    do {
        std::uint32_t remainder = 0;
        for (std::uint32_t& piece : pieces) {
            const std::uint32_t value = remainder << 16 | piece;
            piece = value / 10;
            remainder = value % 10;
        }
        *--first = static_cast<char>('0' + remainder);
    } while (pieces[0] | pieces[1] | pieces[2] | pieces[3]);
    return std::string(first, digits + sizeof digits);
}

// With its sign: an exit code is an int.
template <std::signed_integral T>
std::string decimal(T n) {
    const auto magnitude = static_cast<std::uint64_t>(n);
    if (n >= 0) return decimal(magnitude);
    return "-" + decimal(0 - magnitude);
}

// Numbers this program writes itself and reads back, in the one form it
// writes them: plain decimal digits, no sign, no leading zero. Of UTF-8 (the
// elevated copy's arguments) and UTF-16 (the temporary files' names) alike.
namespace detail {

template <typename Char>
std::optional<std::uint64_t> parsePlainDecimal(std::basic_string_view<Char> text,
                                               std::uint64_t most) {
    if (text.empty() || (text.size() > 1 && text.front() == Char('0'))) return std::nullopt;
    std::uint64_t n = 0;
    for (const Char c : text) {
        if (c < Char('0') || c > Char('9')) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - Char('0'));
        if (__builtin_mul_overflow(n, std::uint64_t{10}, &n) ||
            __builtin_add_overflow(n, digit, &n) || n > most)
            return std::nullopt;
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
