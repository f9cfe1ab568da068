#include "setup/whole_number.h"

#include <limits>
#include <string>

namespace setup {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number as its significant digits (no leading zeros) and the place
// of the point: value = 0.<digits> × 10^pointAfter.
struct Decimal {
    bool negative = false;
    std::string digits;
    long long pointAfter = 0;
};

// Digits, at most one point, an optional exponent; nothing else.
std::optional<Decimal> parseDecimal(std::string_view text) {
    Decimal number;
    std::size_t at = 0;
    const auto more = [&] { return at < text.size(); };
    if (more() && (text[at] == '+' || text[at] == '-')) number.negative = text[at++] == '-';

    bool anyDigit = false;
    bool seenPoint = false;
    for (; more(); ++at) {
        const char c = text[at];
        if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else if (isDigit(c)) {
            anyDigit = true;
            if (number.digits.empty() && c == '0') {
                if (seenPoint) --number.pointAfter;
                continue;
            }
            number.digits += c;
            if (!seenPoint) ++number.pointAfter;
        } else {
            break;
        }
    }
    if (!anyDigit) return std::nullopt;

    if (more() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool negativeExponent = false;
        if (more() && (text[at] == '+' || text[at] == '-')) negativeExponent = text[at++] == '-';
        if (!more() || !isDigit(text[at])) return std::nullopt;
        // Saturates far beyond any 32-bit value, so no exponent overflows.
        constexpr long long kFar = 1'000'000'000;
        long long exponent = 0;
        for (; more() && isDigit(text[at]); ++at)
            if (exponent < kFar) exponent = exponent * 10 + (text[at] - '0');
        number.pointAfter += negativeExponent ? -exponent : exponent;
    }
    if (more()) return std::nullopt;
    return number;
}

}  // namespace

// By hand rather than through floating-point from_chars, which would bring
// some 40 KB of code into the exe for this one number. Working on the digits
// themselves also makes the rounding exact: only a true half is a tie.
std::optional<std::int32_t> toWholeNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    const auto number = parseDecimal(text);
    if (!number) return std::nullopt;
    const std::string& digits = number->digits;
    const long long point = number->pointAfter;
    if (digits.empty() || point < 0) return 0;  // zero, or below 0.1
    if (point > 10) return std::nullopt;        // at least 10^10

    const auto wholeDigits = static_cast<std::size_t>(point);
    long long whole = 0;
    for (std::size_t i = 0; i < wholeDigits; ++i)
        whole = whole * 10 + (i < digits.size() ? digits[i] - '0' : 0);

    if (wholeDigits < digits.size()) {
        const char first = digits[wholeDigits];
        const bool restNonZero = digits.find_first_not_of('0', wholeDigits + 1) != std::string::npos;
        const bool tie = first == '5' && !restNonZero;
        if (first > '5' || (first == '5' && restNonZero) || (tie && whole % 2 == 1)) ++whole;
    }

    const long long value = number->negative ? -whole : whole;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace setup
