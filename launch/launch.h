// What the process makes of its command line (setup/command_line.h): the help,
// the log, and Form1's one sequence run shown or silent, around which the
// platform is decorated (launch/) rather than the steps forked.
// With no switches Form1 runs on the platform as it is.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "setup/edition.h"

namespace setup {

struct Launch {
    platform::Platform& platform;
    platform::LogFiles& logFiles;
    platform::Clock& clock;
    std::string version;  // "1.0.0.0"
    // Whether anyone can see the screen; a run no one can see runs as /S.
    bool screenVisible = true;
};

// `arguments`: the command line after the program's name. `alone`: whether
// this setup holds the single-instance lock; one that does not ends with
// kAlreadyRunning, shows nothing, and only logs that it did.
int launch(const Launch& launch, const Edition& edition, std::string_view arguments, bool alone);

// The box of /? and of an unknown switch: the switches and the exit codes.
inline constexpr char kHelpTitle[] = "セットアップの使い方";
std::string helpText(const Edition& edition);

// How the setup ended, as the help box and the log name it.
std::string exitCodeMeaning(const Edition& edition, int exitCode);

}  // namespace setup
