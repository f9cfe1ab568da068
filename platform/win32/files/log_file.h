// The log a run appends to (/LOG=FILE): UTF-8, a line a step, each with the
// local time.
#pragma once

#include "platform/platform.h"

namespace platform::win32 {

class Win32LogFiles final : public LogFiles {
public:
    // Opened for appending only, so nothing already in the file is ever
    // overwritten, and shared, so that it can be read meanwhile and two runs
    // can append to one log. A new or empty file starts with a UTF-8 byte
    // order mark, so that an editor of any age reads the Japanese right.
    Result<std::unique_ptr<LogFile>> openForAppend(const std::string& path) override;
};

// "2025-04-01 09:30:05.123 " for that local time.
std::string timeStamp(int year, int month, int day, int hour, int minute, int second,
                      int milliseconds);

}  // namespace platform::win32
