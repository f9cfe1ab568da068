// What the process makes of its command line (setup/command_line.h): the help,
// the log, and Form1's one sequence run shown or silent, around which the
// platform is decorated (launch/) rather than the steps forked.
// With no switches Form1 runs on the platform as it is.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "setup/command_line.h"
#include "setup/edition.h"

namespace setup {

struct Launch {
    platform::Platform& platform;
    platform::LogFiles& logFiles;
    platform::Clock& clock;
    std::string version;  // "1.0.0.0"
};

// The switches, and whether the run is silent: decided once, before anything
// runs, since an abnormal end must know it too.
struct RunMode {
    Options options;
    // Nothing is shown and no box waits: /S, or a screen no one can see (a
    // service, a deployment engine's session), where no one would answer.
    bool silent = false;
};

// `arguments`: the command line after the program's name.
RunMode runMode(std::string_view arguments, bool screenVisible);

// `alone`: whether this setup holds the single-instance lock; one that does
// not ends with kAlreadyRunning, shows nothing, and only logs that it did.
int launch(const Launch& launch, const Edition& edition, const RunMode& mode, bool alone);

// The box of /? and of an unknown switch: the switches and the exit codes.
inline constexpr char kHelpTitle[] = "セットアップの使い方";
std::string helpText(const Edition& edition);

// How the setup ended, as the help box and the log name it.
std::string exitCodeMeaning(const Edition& edition, int exitCode);

}  // namespace setup
