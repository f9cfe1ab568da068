// The file operations of the setup on the Win32 file system.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform::win32 {

class Win32Files final : public Files {
public:
    // `tempPrefix`, "~g6copy~" say, begins the names of the copies' temporary
    // files, so that an edition removes the leftovers of its own kind only.
    explicit Win32Files(std::wstring tempPrefix);

    Result<std::string> programFolder() override;
    Result<std::string> findFile(const std::string& path) override;
    Status createFolder(const std::string& path) override;
    // The copy, the comparison and the read-back run on the worker thread: a
    // set from a slow stick takes long.
    Result<Copied> copyFile(const std::string& from, const std::string& to) override;
    bool sameFile(const std::string& a, const std::string& b) override;
    Status deleteFile(const std::string& path) override;
    Result<std::unique_ptr<HeldFile>> holdForReading(const std::string& path) override;
    Result<bool> sameContents(const std::string& a, const std::string& b) override;
    Result<ReadBack> readBack(const std::string& path, const Digest& expected) override;
    Result<std::string> normalFolder(const std::string& path) override;
    Status clearReadOnly(const std::string& path) override;
    Result<std::uint64_t> fileSize(const std::string& path) override;
    Result<bool> isNonEmptyFile(const std::string& path) override;
    // From the environment the system gives every process: LOCALAPPDATA,
    // ProgramFiles, ProgramFiles(x86) and ProgramW6432 (a 32-bit program on
    // 64-bit Windows sees both Program Files only so), and the Windows folder.
    VirtualStoreFolders virtualStore() override;

private:
    std::wstring tempPrefix_;
};

// The folder part of a module path as the loader reports it, back in the normal
// form: "C:\" for a drive's root, no trailing separator anywhere else.
std::wstring folderOfModule(std::wstring modulePath);

}  // namespace platform::win32
