// The full-screen title window. Its load handler is the whole setup: the title,
// the confirmation and checks, and the installation, one step after another,
// and it returns how the setup ended as the process's exit code.
#pragma once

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
    struct DataFile;
    // The box and exit code of a data file that is not in place: the sources
    // stay, nothing is saved.
    int failCopy(const DataFile& file, bool missing);
    // How the elevated copy of the files handed over ended (setup/elevated_copy.h).
    platform::Result<int> copyElevated(const std::string& setDir, const DataFile (&files)[2]);
    // The file whose copy in the VirtualStore could not be replaced, if any.
    const DataFile* refreshVirtualStore(const std::string& setDir, const DataFile (&files)[2]);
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
    bool waitingForElevated_ = false;
};

}  // namespace setup
