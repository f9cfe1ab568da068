// The full-screen title window. Its load handler is the whole setup: the title,
// the confirmation and checks, and the installation, one step after another,
// and it returns how the setup ended: the process's exit code and its cause.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "setup/edition.h"
#include "setup/outcome.h"

namespace setup {

// The files a log must never be: the two sources beside the setup, the two
// installed files and the game's program, as far as they can be told before
// the run (the folders read as the run reads them, unlogged).
std::vector<std::string> setupAndGameFiles(platform::Platform& platform, const Edition& edition);

class Form1 {
public:
    // Told how the setup ends where it ends from inside the event loop, the
    // process going with it: a logoff or shutdown before the copies.
    using EndNotice = std::function<void(const Outcome&)>;

    Form1(platform::Platform& platform, Edition edition, EndNotice onEndedOutright = {});

    // The load handler: runs the whole setup and returns how it ended.
    Outcome run();
    void onActivate();

private:
    platform::Status load();
    void showTitle();
    void showWorking(bool working);
    // The exit code where the setup ends at a refusal or a failed check.
    std::optional<Outcome> confirmAndCheck();
    Outcome install();
    // Whether the file was copied (not where the source already is the
    // target), or how the setup ends.
    std::expected<bool, Outcome> copyDataFile(const std::string& name, const std::string& setDir,
                                          const std::string& missingText, int missingCode,
                                          const std::string& notCopiedText, int notCopiedCode);
    // The copy by this process, or where the set's folder refuses this user,
    // what the elevated copy made of it (setup/elevated_copy.h).
    platform::Status copyHereOrElevated(const std::string& name, const std::string& setDir);
    platform::Result<int> copyElevated(const std::string& setDir);
    // The four settings of the set, saved and flushed; where that fails, the
    // code the setup ends with after its warning.
    std::optional<Outcome> recordSet();
    Outcome complete();
    // A data file missing beside the setup, where the set may be installed
    // already: the code the setup ends with, unless with the missing file's
    // warning as ever.
    std::optional<Outcome> recordInstalledSet(const std::string& missing, const std::string& setDir);
    void removeTwinLeftover(const std::string& name, const std::string& setDir);
    void refreshVirtualStore(const std::string& setDir, const std::vector<std::string>& names);
    Outcome closeAndEnd(int exitCode, std::optional<platform::Error> cause = std::nullopt);
    Outcome failUnexpectedly(const platform::Error& error);

    platform::Platform& platform_;
    std::unique_ptr<platform::Window> window_;
    std::unique_ptr<platform::ShutdownBlock> shutdownHold_;  // during the file work
    std::unique_ptr<platform::Label> label1_;  // the grey shadow
    std::unique_ptr<platform::Label> label2_;  // the white title, drawn above

    const Edition edition_;
    const EndNotice onEndedOutright_;
    std::string sourceDir_;
    std::string mainDir_;
    bool setFolderRefused_ = false;  // this user may not make the set's folder
    // How the elevated copy ended, once it has run: it copies both files.
    std::optional<platform::Result<int>> elevatedEnd_;
    bool waitingForElevated_ = false;
    bool working_ = false;  // the hourglass is up
};

}  // namespace setup
