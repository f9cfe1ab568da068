// A copy that replaces its target only once the whole of it is safely on disk,
// so a failure at any point leaves the old target as it was.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform::win32 {

// `source` in the form the file functions take (see api_path.h), `target` as
// an absolute normal path, so a temporary name can be made beside it.
// The temporary file is named `tempPrefix`<process id>~<attempt>.tmp, and what
// a killed copy left under that form alone is removed. kFileNotFound only
// where the source is missing, kPermissionDenied only where the temporary file
// may not be made.
// The copy is read back from the disk before it replaces the target, which
// stays as it was where the two differ.
Result<Copied> copyThenReplace(const std::wstring& source, const std::wstring& target,
                               std::wstring_view tempPrefix);

// The same from a file already open for reading (its size as it is now, read
// at offsets from the start) into `name` in the folder held open as `folder`
// (at `folderPath`), every file reached through that handle: for the elevated
// copy, whose folder is not its user's. What a killed copy of this edition
// left there, regular files of the temporary name alone, is removed first.
Status copyHandleIntoFolder(HANDLE source, HANDLE folder, const std::wstring& folderPath,
                            std::wstring_view name, std::wstring_view tempPrefix);

// That removal alone, each file opened in `folder` without following a
// reparse point and deleted through its handle.
void removeLeftoverTempsIn(HANDLE folder, const std::wstring& folderPath,
                           std::wstring_view tempPrefix);

}  // namespace platform::win32
