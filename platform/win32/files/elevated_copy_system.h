// What the elevated copy may do with administrator rights, on Win32: read
// only through the handles of the setup that started it, write only into a
// set folder it opened and checked from its handle.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/handles.h"

namespace platform::win32 {

class Win32ElevatedCopySystem final : public ElevatedCopySystem {
public:
    // `tempPrefix` begins the temporary files' names, as the setup's own (Win32Files).
    explicit Win32ElevatedCopySystem(std::wstring tempPrefix);

    Status adoptParent(std::uint32_t processId) override;
    Status openSetFolder(const std::string& folder, const std::string& gameExe) override;
    Status copyFromParent(std::uint64_t handle, const std::string& name) override;

private:
    std::wstring tempPrefix_;
    UniqueHandle parent_;
    std::wstring folder_;
    // Every part of the folder's path, held open so none can be moved or
    // replaced by a link while the copy runs.
    std::vector<UniqueHandle> path_;
};

// The checks of openSetFolder on a folder that is there (X:\...): a local
// fixed drive, then openFolderWithoutLinks.
Result<std::vector<UniqueHandle>> openCheckedFolder(const std::wstring& folder);

// Every part from the drive's root opened without following a reparse point,
// none of them one, and the final path of the last equal to `folder`; each
// held open without sharing its deletion, so none can be renamed meanwhile.
Result<std::vector<UniqueHandle>> openFolderWithoutLinks(const std::wstring& folder);

// A local fixed drive that is itself, not a letter given to a folder (subst)
// or to a share.
bool isLocalFixedDrive(wchar_t letter);

}  // namespace platform::win32
