// Decimal digits of a whole number, for every layer: std::to_string brings in
// the library's table of digit pairs and a converter per type.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>

namespace platform {

// In four 16-bit pieces, so that no step divides a 64-bit number: that would
// bring libgcc's 64-bit division into the exe.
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

}  // namespace platform
