/*
 * Checks the conversion of decimal text to a 32-bit whole number through one table of texts and
 * results, where an empty result means the text was refused.
 */
#include "setup/whole_number.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* text;
    std::optional<std::int32_t> expected;
};

// The range applies after rounding: "2147483647.6" would become 2147483648 and is refused, while
// "-2147483648.5" is a tie that goes to the even -2147483648 and fits. "2.50000000000000000001"
// must give 3; read as a double it would be exactly 2.5 and give 2, so the digits themselves have
// to decide. The lowest value is written as -2147483647 - 1 because 2147483648 does not fit an
// int.
TEST(WholeNumber, RoundsHalvesToEvenAndRejectsWhatIsNoNumber) {
    const Case cases[] = {
        {"0", 0},           {"3", 3},
        {"2.5", 2},         {"3.5", 4},
        {"0.5", 0},         {"-0.4", 0},
        {"-2.5", -2},       {"1.4999", 1},
        {" 7 ", 7},         {"+8", 8},
        {"1e3", 1000},      {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483647.6", std::nullopt},
        {"99999999999", std::nullopt},
        {"", std::nullopt}, {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt},
        // Exponents move the point; leading zeros count for nothing.
        {"25e-1", 2},       {"1.5E1", 15},
        {"0.05", 0},        {"000000000000042", 42},
        {".5", 0},          {"7.", 7},
        {"1e-99999999999", 0},
        {"1e99999999999", std::nullopt},
        // Only a true half is a tie.
        {"2.50000000000000000001", 3},
        {"-2147483648.5", -2147483647 - 1},
        {"1e", std::nullopt},   {"1.2.3", std::nullopt},
        {".", std::nullopt},    {"+-5", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(setup::toWholeNumber(c.text), c.expected) << c.text;
}

}  // namespace
