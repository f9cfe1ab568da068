// The full-screen title window. Its load handler is the whole setup: the title,
// the confirmation and checks, and the installation, one step after another,
// and it returns how the setup ended: the process's exit code and its cause.
#pragma once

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
    // The installation, one step after another; each step that ends the setup
    // says how.
    Outcome install();
    struct DataFile;
    using DataFiles = DataFile[2];
    std::optional<Outcome> holdSources(DataFiles& files);
    // A source missing beside the setup, before anything is copied: the set
    // another account installed, or the missing file's warning.
    Outcome endAtMissingSource(DataFiles& files, const DataFile& file,
                               const platform::Error& cause);
    // A data file missing beside the setup, where the set may be installed
    // already: how the setup ends, unless with the missing file's warning as
    // ever.
    std::optional<Outcome> adoptInstalledSet(const std::string& missing);
    void removeTwinLeftover(const std::string& name);
    // The setup's own copies; those from the first the set's folder refuses
    // on are handed over to the elevated copy.
    std::optional<Outcome> copyOwn(DataFiles& files, bool folderRefused);
    std::optional<Outcome> copyElevated(DataFiles& files);
    // How the elevated copy of the files handed over ended (setup/elevated_copy.h).
    platform::Result<int> runElevatedCopy(const DataFiles& files);
    std::optional<Outcome> proveCopies(const DataFiles& files);
    // The file whose copy in the VirtualStore could not be replaced, if any.
    const DataFile* refreshVirtualStore(const DataFiles& files);
    // The four settings of the set, saved and flushed; where that fails, how
    // the setup ends after its warning.
    std::optional<Outcome> recordSet();
    void deleteSources(DataFiles& files);
    Outcome complete();
    // The box and outcome of a data file that is not in place: the sources
    // stay, nothing is saved.
    Outcome failCopy(const DataFile& file, bool missing, const platform::Error& cause);
    Outcome closeAndEnd(int exitCode, std::optional<platform::Error> cause = std::nullopt);
    Outcome failUnexpectedly(const platform::Error& error);
    std::string setDir() const { return setFolder_ + "\\"; }  // the set folder with its "\"

    platform::Platform& platform_;
    std::unique_ptr<platform::Window> window_;
    std::unique_ptr<platform::ShutdownBlock> shutdownHold_;  // during the file work
    std::unique_ptr<platform::Label> label1_;  // the grey shadow
    std::unique_ptr<platform::Label> label2_;  // the white title, drawn above

    const Edition edition_;
    const EndNotice onEndedOutright_;
    std::string sourceDir_;
    std::string mainDir_;
    std::string setFolder_;  // MainDir's set folder in its normal form, without the "\"
    bool waitingForElevated_ = false;
    bool working_ = false;  // the hourglass is up
};

}  // namespace setup
