// Turns a stored setting into a whole number the way the game's settings are
// read: decimal text, rounded to the nearest with halves to the even one.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace setup {

// Nothing for text that is not a number or whose value does not fit 32 bits.
std::optional<std::int32_t> toWholeNumber(std::string_view text);

}  // namespace setup
