// The log a run appends to (/LOG=FILE): UTF-8, a line a step, each with the
// local time and the process id.
#pragma once

#include "platform/platform.h"

namespace platform::win32 {

class Win32LogFiles final : public LogFiles {
public:
    // Opened for appending only, so nothing already in the file is ever
    // overwritten, and shared, so that it can be read meanwhile and two runs
    // can append to one log. A new or empty file starts with a UTF-8 byte
    // order mark, so that an editor of any age reads the Japanese right; one
    // that does not end with a line break gets one before the first line.
    Result<std::unique_ptr<LogFile>> openForAppend(const std::string& path,
                                                   const std::vector<std::string>& offLimits,
                                                   const std::string& firstLine) override;
};

// "2025-04-01 09:30:05.123 " for that local time.
std::string timeStamp(int year, int month, int day, int hour, int minute, int second,
                      int milliseconds);

// `line`, stamped as every line is, into the log this process has open, if
// any. Without the heap, which may be what failed: for the abnormal end.
void appendToOpenLog(const wchar_t* line);

}  // namespace platform::win32
