/*
 * Runs one setup from its parsed switches to its exit code, and words that code for the log and
 * for the help text. launch settles the cases that end early in a fixed order: another setup
 * running, a log that cannot be written, an unknown switch, a request for help. What is left runs
 * Form1, directly on the platform when there is a screen and no log, otherwise on decorators that
 * share one Log. The closing log line and the help text take their wording from the same table of
 * exit codes.
 */
#include "launch/launch.h"

#include <memory>
#include <optional>
#include <utility>

#include "launch/log.h"
#include "launch/logging.h"
#include "launch/unattended_ui.h"
#include "platform/decimal.h"
#include "setup/command_line.h"
#include "setup/exit_codes.h"
#include "setup/form1.h"

namespace setup {

namespace {

using launch::joined;
using launch::Log;
using platform::MessageStyle;

// Constant and shared by the editions: `file` points to a member of Edition, so the name itself is
// looked up only when a meaning is worded for one edition.
struct ExitCodeRow {
    int code;
    const std::string Edition::*file;  // the data file the meaning begins with, if any
    const char* meaning;
};

// Short names for the file column of setup/exit_codes.def; they must stand before the table that
// includes it.
constexpr const std::string Edition::*kNoFile = nullptr;
constexpr const std::string Edition::*kQuestionFile = &Edition::questionFile;
constexpr const std::string Edition::*kPictureFile = &Edition::pictureFile;

// One row for each entry of the .def file, its name dropped. The order there is the order of the
// list in the help text.
constexpr ExitCodeRow kExitCodes[] = {
#define JIMORU_EXIT_CODE(name, code, file, meaning) {code, file, meaning},
#include "setup/exit_codes.def"
#undef JIMORU_EXIT_CODE
};

std::string bracketed(const std::string& file) { return joined({"【", fullWidth(file), "】"}); }

// The closing line: the code, what it means, and what made the setup end so.
void logOutcome(Log& log, const Edition& edition, const Outcome& outcome,
                const std::string& meaning = {}) {
    // A cause without a description counts as none, or the line would end in an empty "（）". With
    // the description X, code 12 gives "終了コード 12：", the meaning, then "（X）".
    const bool withCause = outcome.cause && !outcome.cause->description.empty();
    log.line(joined({"終了コード ", platform::decimal(outcome.code), "：",
                     meaning.empty() ? exitCodeMeaning(edition, outcome.code) : meaning,
                     withCause ? "（" : "", withCause ? outcome.cause->description : "",
                     withCause ? "）" : ""}));
}

// For a run with a screen only: its last sentence says the setup goes on, while a silent run ends
// with kLogNotWritten instead.
std::string logWarningText(const std::string& path, const platform::Error& error) {
    return joined({"ログファイルに書き込めません。\n\n", path, "\n", error.description,
                   "\n\nログを残さずにセットアップを続けます。"});
}

}  // namespace

std::string exitCodeMeaning(const Edition& edition, int exitCode) {
    for (const ExitCodeRow& row : kExitCodes) {
        // The first row with the code wins; a code without a row gets the fixed text after the
        // loop, so a closing line can be worded for any number.
        if (row.code != exitCode) continue;
        if (!row.file) return row.meaning;
        return joined({bracketed(edition.*row.file), row.meaning});
    }
    return "不明な終了コード";
}

std::string helpText(const Edition& edition) {
    std::string text = joined({"使い方：", edition.exeName,
                               " [/S] [/LOG=ファイル名]\n\n"
                               "/S\n"
                               "　画面を出さずにセットアップします。\n"
                               "/LOG=ファイル名\n"
                               "　経過をファイルに書き足します。\n"
                               "　空白を含む名前は \"…\" で囲みます。\n"
                               "/? または /HELP\n"
                               "　この使い方を表示します。\n\n"
                               "終了コード"});
    for (const ExitCodeRow& row : kExitCodes)
        text += joined({"\n", platform::decimal(row.code), "：", exitCodeMeaning(edition, row.code)});
    return text;
}

namespace {

// The log of /LOG once it has taken its first line: a file that takes it is a log.
platform::Result<std::unique_ptr<platform::LogFile>> openLog(const Launch& launch,
                                                             const Edition& edition,
                                                             const std::string& path) {
    return launch.logFiles.openForAppend(path, setupAndGameFiles(launch.platform, edition),
                                         joined({"開始：", edition.exeName, " バージョン ",
                                                 launch.version, "（", edition.gradeLabel, "）"}));
}

// Form1 as ever, on the platform decorated: silent, nothing shown; with a
// log, each call logged, and the sequence's notes with them.
Outcome runDecorated(const Launch& launch, const Edition& edition, bool silent, Log& log,
                     bool logged) {
    launch::decorated::UnattendedUi ui(launch.platform.ui, silent, log);
    launch::decorated::LoggingSettings settings(launch.platform.settings, log);
    launch::decorated::LoggingFiles files(launch.platform.files, log, launch.clock);
    // Always: a silent run asks for no rights, and says so.
    launch::decorated::UnattendedElevation elevation(launch.platform.elevation, silent, log);
    // Settings and files are replaced only with a log; a silent run without one still needs the
    // other ui and elevation. The decorators are locals here, so they outlive the run that uses
    // them.
    platform::Platform decorated{
        ui, launch.platform.screen, launch.platform.screenAt96Dpi,
        logged ? static_cast<platform::SettingsStore&>(settings) : launch.platform.settings,
        logged ? static_cast<platform::Files&>(files) : launch.platform.files, elevation, log};
    // A logoff before the copies ends the process from inside the event loop.
    return Form1(decorated, edition, [&](const Outcome& outcome) {
               // On that way out launch never gets the outcome back, so its closing line has to be
               // written here.
               logOutcome(log, edition, outcome);
           }).run();
}

}  // namespace

// `silent` is worked out before the options are moved from. With no /S and no visible screen it is
// true while options.silent stays false, which is how launch tells the two apart in the log.
RunMode runMode(std::string_view arguments, bool screenVisible) {
    Options options = parseCommandLine(arguments);
    const bool silent = options.silent || !screenVisible;
    return {std::move(options), silent};
}

int launch(const Launch& launch, const Edition& edition, const RunMode& mode, bool alone) {
    const Options& options = mode.options;
    const bool silent = mode.silent;
    platform::Ui& ui = launch.platform.ui;

    std::unique_ptr<platform::LogFile> file;
    std::optional<platform::Error> logError;
    if (options.logFile) {
        auto opened = openLog(launch, edition, *options.logFile);
        if (opened)
            file = std::move(*opened);
        else
            logError = opened.error();
    }
    // Log gets a bare pointer, null without a log; `file` keeps ownership and, declared first, is
    // destroyed after it.
    Log log(file.get());
    if (file) {
        log.line(joined({"モード：", !silent         ? "画面あり"
                                     : options.silent ? "/S（画面なし）"
                                                      : "画面なし（見えない画面のため /S として実行）"}));
        // A failure here does not stop the setup: its description takes the folder's place in the
        // log.
        const auto folder = launch.platform.files.programFolder();
        log.line(joined({"実行フォルダー：", folder ? *folder : folder.error().description}));
    }

    // After the log is opened, so that the refusal is recorded, but before a log error is looked
    // at: with both, the result is kAlreadyRunning and no warning is shown.
    if (!alone) {
        log.line("ほかのセットアップが実行中のため、何もせずに終了します");
        logOutcome(log, edition, {kAlreadyRunning});
        return kAlreadyRunning;
    }
    if (logError) {
        // No closing line, as there is no file to take it. With a screen the run goes on after the
        // warning, `file` still null.
        if (silent) return kLogNotWritten;
        ui.messageBox(logWarningText(*options.logFile, *logError), "警告：ログ書き込み不可",
                      MessageStyle::CriticalOk);
    }
    // Before help: when both are set, the result is kUnknownSwitch, and the box includes the help
    // text anyway.
    if (options.unknownSwitch) {
        log.line(joined({"不明なスイッチ：", *options.unknownSwitch}));
        if (!silent)
            ui.messageBox(joined({"不明なスイッチです：", *options.unknownSwitch, "\n\n",
                                  helpText(edition)}),
                          kHelpTitle, MessageStyle::InformationOk);
        logOutcome(log, edition, {kUnknownSwitch});
        return kUnknownSwitch;
    }
    if (options.help) {
        if (!silent)
            ui.messageBox(helpText(edition), kHelpTitle, MessageStyle::InformationOk);
        // Help ends with kCompleted, whose usual meaning would read as a finished setup, so the
        // line gets its own wording.
        logOutcome(log, edition, {kCompleted},
                   silent ? "使い方（/S のため表示せず）" : "使い方を表示");
        return kCompleted;
    }

    // Also the way on after the warning about an unwritable log. Past this line the run is silent,
    // logged or both.
    if (!silent && !file) return Form1(launch.platform, edition).run().code;
    const Outcome outcome = runDecorated(launch, edition, silent, log, file != nullptr);
    logOutcome(log, edition, outcome);
    return outcome.code;
}

}  // namespace setup
