// G1SETUP.EXE ... G6SETUP.EXE: the title window's load handler is the whole
// setup, and its result is the exit code. JIMORU_GRADE, set by the build for
// each exe, fixes its edition: nothing the user can change picks another.
// The switches (/S, /LOG=FILE, /?) only change how the same run is shown and
// recorded (launch/launch.h).
#include <windows.h>

#include "app/abnormal_end.h"
#include "platform/win32/files/elevated_copy_system.h"
#include "platform/win32/files/log_file.h"
#include "platform/win32/system/clock.h"
#include "platform/win32/system/command_line.h"
#include "platform/win32/files/files.h"
#include "platform/win32/system/process_end.h"
#include "platform/win32/system/startup.h"
#include "platform/win32/system/text.h"
#include "platform/win32/win32_platform.h"
#include "setup/edition.h"
#include "setup/elevated_copy.h"
#include "setup/exit_codes.h"
#include "launch/launch.h"
#include "version.h"

namespace {

// Every return passes the one latch: once an abnormal end has begun on some
// thread, it alone ends the process.
int ending(int exitCode) {
    return static_cast<int>(platform::win32::endingWith(static_cast<UINT>(exitCode)));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // No box until it is known that someone is there to answer it.
    app::handleAbnormalEnds(false);
    platform::win32::restrictDllSearchToSystem();
    // The build makes exes only of the grades in the table.
    const auto edition = setup::editionForGrade(JIMORU_GRADE);
    if (!edition) return ending(setup::kUnexpectedError);
    const std::string arguments = platform::win32::commandLineArguments();

    // The setup's copies alone, with administrator rights, and no window, not
    // even the box of an abnormal end (left off above). The setup that
    // started it holds the single-instance lock and waits, so it takes none;
    // started by hand, it has no parent's handles to read.
    if (const auto request = setup::elevatedCopyRequest(arguments, *edition)) {
        if (!request->order) return ending(setup::kElevatedCopyRefused);
        platform::win32::Win32ElevatedCopySystem system(
            platform::win32::toWide(edition->tempFilePrefix));
        return ending(setup::runElevatedCopy(system, *edition, *request->order));
    }

    // A second setup would copy and delete the same files at the same time.
    const auto running = platform::win32::SingleInstance::claim();
    const setup::RunMode mode = setup::runMode(arguments, platform::win32::screenVisible());
    // A box no one answers would hold the process for ever; the elevated copy
    // above has no one but the setup that waits for it.
    app::reportAbnormalEnds(!mode.silent);
    // Nothing to log: end at once, as ever.
    if (!running && arguments.empty()) return ending(setup::kAlreadyRunning);

    platform::win32::Win32Platform system(instance, edition->windowClassPrefix,
                                          edition->tempFilePrefix);
    platform::win32::Win32LogFiles logFiles;
    platform::win32::Win32Clock clock;
    const setup::Launch launch{system.platform(), logFiles, clock, APP_VERSION_TEXT};
    return ending(setup::launch(launch, *edition, mode, running.has_value()));
}
