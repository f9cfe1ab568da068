#include "platform/win32/files/log_file.h"

#include <windows.h>

#include <utility>

#include "platform/win32/files/api_path.h"
#include "platform/win32/handles.h"
#include "platform/win32/system/errors.h"

namespace platform::win32 {

namespace {

void appendPadded(std::string& out, int value, size_t width) {
    const std::string digits = std::to_string(value);
    if (digits.size() < width) out.append(width - digits.size(), '0');
    out += digits;
}

// One WriteFile for the whole line: with FILE_APPEND_DATA each write lands at
// the end as one piece, even where another run appends to the same file.
Status writeAll(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return lastFailure();
    if (written != bytes.size()) return failure(ERROR_WRITE_FAULT);
    return {};
}

class Win32LogFile final : public LogFile {
public:
    explicit Win32LogFile(UniqueFile file) : file_(std::move(file)) {}

    Status appendLine(const std::string& text) override {
        SYSTEMTIME now;
        GetLocalTime(&now);
        return writeAll(file_.get(), timeStamp(now.wYear, now.wMonth, now.wDay, now.wHour,
                                               now.wMinute, now.wSecond, now.wMilliseconds) +
                                         text + "\r\n");
    }

private:
    UniqueFile file_;
};

}  // namespace

std::string timeStamp(int year, int month, int day, int hour, int minute, int second,
                      int milliseconds) {
    const struct {
        int value;
        size_t width;
        char after;
    } fields[] = {{year, 4, '-'},   {month, 2, '-'},  {day, 2, ' '},          {hour, 2, ':'},
                  {minute, 2, ':'}, {second, 2, '.'}, {milliseconds, 3, ' '}};
    std::string stamp;
    for (const auto& field : fields) {
        appendPadded(stamp, field.value, field.width);
        stamp += field.after;
    }
    return stamp;
}

Result<std::unique_ptr<LogFile>> Win32LogFiles::openForAppend(const std::string& path) {
    const auto full = typedPath(path);
    if (!full) return std::unexpected(full.error());
    UniqueFile file(CreateFileW(forApi(*full).c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return lastFailure();
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size)) return lastFailure();
    if (size.QuadPart == 0) {
        if (auto marked = writeAll(file.get(), "\xEF\xBB\xBF"); !marked)
            return std::unexpected(marked.error());
    }
    return std::unique_ptr<LogFile>(std::make_unique<Win32LogFile>(std::move(file)));
}

}  // namespace platform::win32
