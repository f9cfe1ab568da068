// How the setup ends, as the process exit code. Each way out has its own code
// so that a script or a support call can tell them apart.
#pragma once

namespace setup {

enum ExitCode : int {
    kCompleted = 0,
    kCancelled = 1,
    kNotRegistered = 2,
    kRootFolder = 3,
    kGameMissing = 4,
    kUnexpectedError = 5,
    kQuestionFileMissing = 6,
    kPictureFileMissing = 7,
    kQuestionFileNotCopied = 8,
    kPictureFileNotCopied = 9,
    kSettingsNotSaved = 10,
    kInternalFault = 12,   // the program itself failed: a crash, abort(), no memory
    kLogNotWritten = 13,   // /S and the /LOG file could not be written; nothing was touched
    kUnknownSwitch = 14,   // a switch the setup does not know; nothing was touched
    // /S, and the game's folder needs an administrator: nothing was touched.
    kAdministratorNeeded = 15,
    // Another setup was running; nothing was touched. The value deployment
    // engines and installers use for "another installation is in progress",
    // on which they retry.
    kAlreadyRunning = 1618,
};

}  // namespace setup
