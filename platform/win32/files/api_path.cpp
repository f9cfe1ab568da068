// Absolute and, where needed, extended-length paths for the file functions.
#include "platform/win32/files/api_path.h"

#include <windows.h>

#include "platform/win32/system/errors.h"
#include "platform/win32/system/growing_buffer.h"
#include "platform/win32/system/text.h"

namespace platform::win32 {

namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// No path the system takes is longer than a UNICODE_STRING holds: 32,767
// UTF-16 units, the \\?\ prefix included. Wine reads past the end of a
// longer one instead of refusing it.
constexpr size_t kLongestPath = 32767;

// The length of `path` in the extended form forApi() would give it.
size_t extendedLength(std::wstring_view path) {
    if (path.starts_with(LR"(\\?\)") || path.starts_with(LR"(\\.\)")) return path.size();
    if (isSeparator(path[0])) return path.size() + 6;  // \\server -> \\?\UNC\server
    return path.size() + 4;
}

}  // namespace

bool isAbsolute(std::wstring_view path) {
    if (path.size() >= 3 && path[1] == L':' && isSeparator(path[2]))
        return (path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z');
    // \\server\share, \\?\ and \\.\ alike; "\x" alone means the current drive.
    return path.size() >= 3 && isSeparator(path[0]) && isSeparator(path[1]) &&
           !isSeparator(path[2]);
}

namespace {

// GetFullPathNameW's normal form of a path already checked for NULs.
Result<std::wstring> normalForm(const std::wstring& wide) {
    if (extendedLength(wide) > kLongestPath)
        return std::unexpected(systemError(ERROR_FILENAME_EXCED_RANGE));
    auto full = fillByLength([&](wchar_t* buffer, DWORD size) {
        return GetFullPathNameW(wide.c_str(), size, buffer, nullptr);
    });
    if (!full) return std::unexpected(systemError(full.error()));
    if (extendedLength(*full) > kLongestPath)
        return std::unexpected(systemError(ERROR_FILENAME_EXCED_RANGE));
    return std::move(*full);
}

}  // namespace

Result<std::wstring> fullPath(std::string_view path) {
    // A NUL would silently cut the name short at the system boundary.
    if (path.find('\0') != std::string_view::npos)
        return std::unexpected(systemError(ERROR_INVALID_NAME));
    const std::wstring wide = toWide(path);
    // Paths come from the settings store too; one that is not absolute would
    // be resolved against whatever the current folder happens to be.
    if (!isAbsolute(wide)) return std::unexpected(systemError(ERROR_BAD_PATHNAME));
    return normalForm(wide);
}

Result<std::wstring> typedPath(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return std::unexpected(systemError(ERROR_INVALID_NAME));
    return normalForm(toWide(path));
}

std::wstring forApi(std::wstring full) {
    // The 12 leave room for an 8.3 name inside a folder, the rule
    // CreateDirectoryW applies to the normal form.
    constexpr size_t kLong = MAX_PATH - 12;
    if (full.size() < kLong) return full;
    if (full.starts_with(LR"(\\?\)") || full.starts_with(LR"(\\.\)")) return full;
    if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
    return LR"(\\?\)" + full;
}

std::wstring withoutExtendedPrefix(std::wstring path) {
    if (path.starts_with(LR"(\\?\UNC\)")) return LR"(\\)" + path.substr(8);
    if (path.starts_with(LR"(\\?\)")) return path.substr(4);
    return path;
}

bool sameNameIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace platform::win32
