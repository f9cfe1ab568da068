// How the setup ended: the exit code, and what made it end so where that is
// more than the code says (the system's error, a request from outside), for
// the log's closing line.
#pragma once

#include <optional>

#include "platform/platform.h"

namespace setup {

struct Outcome {
    int code = 0;
    std::optional<platform::Error> cause;
};

// The cause as the closing line names it, with no error number of the system's.
inline platform::Error causeOf(const char* description) { return {0, 0, description}; }

}  // namespace setup
