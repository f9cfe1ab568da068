// Paths as the file functions need them: absolute, and in the extended-length
// form where the normal form would run into MAX_PATH.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform::win32 {

// X:\... or \\server\share\...: a path that names the same place whatever the
// current folder and drive are.
bool isAbsolute(std::wstring_view path);

// The normal form (GetFullPathNameW) of an absolute UTF-8 path; fails with the
// system's code, ERROR_BAD_PATHNAME for a relative path, ERROR_INVALID_NAME
// for text with a NUL in it and ERROR_FILENAME_EXCED_RANGE, without asking the
// system, for one longer than any path can be.
Result<std::wstring> fullPath(std::string_view path);

// As fullPath, but a relative path is taken from the current folder (and
// "\x" from the current drive), as a command-line tool takes a path typed
// to it. For a path the user typed, never for one read from elsewhere.
Result<std::wstring> typedPath(std::string_view path);

// `full` itself, or \\?\C:\... / \\?\UNC\server\share\... once it is long.
std::wstring forApi(std::wstring full);

// The other way: a name the system gave in the extended-length form, as the
// normal form spells it (C:\..., \\server\share\...).
std::wstring withoutExtendedPrefix(std::wstring path);

// Whether two names are one to the file system, which ignores case.
bool sameNameIgnoringCase(std::wstring_view a, std::wstring_view b);

inline Result<std::wstring> apiPath(std::string_view path) {
    auto full = fullPath(path);
    if (!full) return full;
    return forApi(std::move(*full));
}

}  // namespace platform::win32
