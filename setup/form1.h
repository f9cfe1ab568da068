// The full-screen title window. Its load handler is the whole setup: the title,
// the confirmation and checks, and the installation, one step after another,
// and it returns how the setup ended as the process's exit code.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "setup/edition.h"

namespace setup {

class Form1 {
public:
    Form1(platform::Platform& platform, Edition edition);

    // The load handler: runs the whole setup and returns its exit code.
    int run();
    void onActivate();

private:
    platform::Status load();
    void showTitle();
    // The exit code where the setup ends at a refusal or a failed check.
    std::optional<int> confirmAndCheck();
    int install();
    // Whether the file was copied (not where the source already is the
    // target), or the exit code the setup ends with.
    std::expected<bool, int> copyDataFile(const std::string& name, const std::string& setDir,
                                          const std::string& missingText, int missingCode,
                                          const std::string& notCopiedText, int notCopiedCode);
    // The copy by this process, or where the set's folder refuses this user,
    // what the elevated copy made of it (setup/elevated_copy.h).
    platform::Status copyHereOrElevated(const std::string& name, const std::string& setDir);
    platform::Result<int> copyElevated(const std::string& setDir);
    // The four settings of the set, saved and flushed; where that fails, the
    // code the setup ends with after its warning.
    std::optional<int> recordSet();
    int complete();
    // A data file missing beside the setup, where the set may be installed
    // already: the code the setup ends with, unless with the missing file's
    // warning as ever.
    std::optional<int> recordInstalledSet(const std::string& missing, const std::string& setDir);
    void removeTwinLeftover(const std::string& name, const std::string& setDir);
    void refreshVirtualStore(const std::string& setDir, const std::vector<std::string>& names);
    int closeAndEnd(int exitCode);
    int failUnexpectedly(const platform::Error& error);

    platform::Platform& platform_;
    std::unique_ptr<platform::Window> window_;
    std::unique_ptr<platform::ShutdownBlock> shutdownHold_;  // during the file work
    std::unique_ptr<platform::Label> label1_;  // the grey shadow
    std::unique_ptr<platform::Label> label2_;  // the white title, drawn above

    const Edition edition_;
    std::string sourceDir_;
    std::string mainDir_;
    bool setFolderRefused_ = false;  // this user may not make the set's folder
    // How the elevated copy ended, once it has run: it copies both files.
    std::optional<platform::Result<int>> elevatedEnd_;
    bool waitingForElevated_ = false;
};

}  // namespace setup
