// The services the setup takes from the operating system. Everything here is
// plain C++ with UTF-8 text, so the sequence builds and is tested natively
// against a fake; the real implementation lives in platform/win32/.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/digest.h"

namespace platform {

// The error numbers the sequence acts on. Any other failure has the number 0;
// what it was shows in `system` and `description`, which every report carries.
// The file named does not exist:
inline constexpr int kFileNotFound = 53;
// The system refuses this user a folder that was to be made, or a file that
// was to be made in it (a game under Program Files): a process with
// administrator rights could do it.
inline constexpr int kPermissionDenied = 70;
// Administrator rights were not asked for: a run with no one to answer the
// system's prompt (/S).
inline constexpr int kElevationNotAsked = 71;

struct Error {
    int number = 0;             // kFileNotFound, kPermissionDenied, kElevationNotAsked or 0
    std::uint32_t system = 0;   // the operating system's own code
    std::string description;    // that code and the system's own wording of it
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

// 0x00BBGGRR, as the window definitions write colours.
using Colour = std::uint32_t;

// Geometry is always written across before down: left before top, x before y,
// width before height, as the system writes it. Positions and sizes are in a
// window's client pixels; a form's outer geometry is in twips (1/1440 inch).
struct Position {
    int left = 0;
    int top = 0;
};
struct Size {
    int width = 0;
    int height = 0;
};
struct TwipsPosition {
    float left = 0;
    float top = 0;
};
struct TwipsSize {
    float width = 0;
    float height = 0;
};

enum class MousePointer { Default, Hourglass };

// Values are the platform's message box style values.
enum class MessageStyle : int { OkCancel = 1, CriticalOk = 16, InformationOk = 64 };
enum class MessageResult : int { Ok = 1, Cancel = 2, Other = 0 };

struct FontSpec {
    std::string face;
    float points = 0;
    bool bold = false;
    bool italic = false;
    int charset = 0;  // 128: Japanese
};

using Handler = std::function<void()>;

// A transparent text that its window draws and that sizes itself to its text.
// Positions are in the window's client pixels.
class Label {
public:
    virtual ~Label() = default;
    virtual void setFontName(const std::string& face) = 0;
    virtual std::string fontName() const = 0;  // the face really used
    virtual void setFontSize(float points) = 0;
    virtual float fontSize() const = 0;  // the size the font system really used
    virtual void setPosition(Position position) = 0;
    virtual void setText(const std::string& text) = 0;
    virtual std::string text() const = 0;
    virtual void setVisible(bool visible) = 0;
};

// A box with the platform's default border and background in which rectangles
// are drawn; drawings are kept and redrawn whenever the box is repainted.
class DrawingBox {
public:
    virtual ~DrawingBox() = default;
    virtual void setBounds(Position position, Size size) = 0;
    // Fills the rectangle from `from` up to, not including, `to`.
    virtual void fillBox(Position from, Position to, Colour colour) = 0;
};

class Timer {
public:
    virtual ~Timer() = default;
};

// While one is held, the session is asked not to end; see Window::holdShutdown.
class ShutdownBlock {
public:
    virtual ~ShutdownBlock() = default;
};

class Window {
public:
    virtual ~Window() = default;
    virtual int clientWidth() const = 0;
    virtual void setCaption(const std::string& caption) = 0;
    // Outer geometry in twips, as a form's Height, Width, Top and Left are kept.
    virtual void setOuterSize(TwipsSize size) = 0;
    virtual float outerWidth() const = 0;
    virtual float outerHeight() const = 0;
    virtual void setOuterPosition(TwipsPosition position) = 0;
    virtual void setMousePointer(MousePointer pointer) = 0;
    virtual void repaint() = 0;  // at once, not when the event loop gets to it
    virtual void showModeless() = 0;
    // Disables the owner and runs the event loop until this window is unloaded.
    virtual void showModal() = 0;
    virtual void unload() = 0;
    // A modal message box owned by this window.
    virtual MessageResult messageBox(const std::string& text, const std::string& title,
                                     MessageStyle style) = 0;

    // The end of the session, a logoff or a shutdown: until this window first
    // holds it off, it ends the process at once with `exitCode`, after
    // `lastWords` and nothing more of the setup; from then on the system ends
    // the process as it ends any other.
    virtual void exitOnSessionEnd(int exitCode, Handler lastWords) = 0;
    // Whether a quit was posted to the program from outside (WM_QUIT): it
    // closes whatever is on the screen unanswered, a box as not confirmed.
    virtual bool quitRequested() const = 0;
    // While the block lives the session may not end: the system is told that
    // this program refuses, and `reason`, which it shows the person.
    virtual std::unique_ptr<ShutdownBlock> holdShutdown(const std::string& reason) = 0;
};

// The windows and what lives on them. A window or a drawing box the system
// cannot make is an error; labels and timers are always made.
class Ui {
public:
    virtual ~Ui() = default;
    // Borderless, covering the whole screen, not in the task bar; hidden until
    // shown. Its pixels are the screen's own (see Platform::screen).
    virtual Result<std::unique_ptr<Window>> createTitleWindow(Colour back,
                                                              Handler onActivate) = 0;
    // Fixed dialog frame with a caption and no control box, owned by `owner`.
    // Its pixels, and those of what is on it, are a 96-DPI screen's, scaled to
    // the screen's density (see Platform::screenAt96Dpi).
    virtual Result<std::unique_ptr<Window>> createProgressWindow(Window& owner) = 0;
    // Labels created later are drawn above those created earlier.
    virtual std::unique_ptr<Label> createLabel(Window& window, const FontSpec& font,
                                               Colour text) = 0;
    virtual Result<std::unique_ptr<DrawingBox>> createDrawingBox(Window& window) = 0;
    // Repeats every `intervalMs` until destroyed or its window is unloaded.
    virtual std::unique_ptr<Timer> createTimer(Window& window, int intervalMs,
                                               Handler onTick) = 0;
    // A modal message box owned by no window, for when none could be made.
    virtual MessageResult messageBox(const std::string& text, const std::string& title,
                                     MessageStyle style) = 0;
};

// Where the steps that show nothing but are worth a line go: the log of a
// logged run.
class Notes {
public:
    virtual ~Notes() = default;
    virtual void note(const std::string& text) = 0;
};

// A run without a log.
class NoNotes final : public Notes {
public:
    void note(const std::string&) override {}
};

class Screen {
public:
    virtual ~Screen() = default;
    virtual int widthPixels() const = 0;
    virtual int heightPixels() const = 0;
    virtual float twipsPerPixelX() const = 0;
    virtual float twipsPerPixelY() const = 0;
};

// The per-user settings store shared with the game.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored text, or `fallback` where the key or its section is absent.
    virtual Result<std::string> get(const std::string& app, const std::string& section,
                                    const std::string& key, const std::string& fallback) = 0;
    virtual Status save(const std::string& app, const std::string& section,
                        const std::string& key, const std::string& value) = 0;
    // Returns once what was saved under `app` is on disk, not only in the
    // system's cache, so that a power cut right after cannot take it back.
    virtual Status flush(const std::string& app) = 0;
};

// Where the system puts what a program without a manifest writes into a
// protected folder, and where such a program then reads it from first.
struct VirtualStoreFolders {
    std::string store;  // %LOCALAPPDATA%\VirtualStore; "" where the system names none
    // The protected folders: Program Files (both, on 64-bit Windows) and the
    // Windows folder, as the system names them.
    std::vector<std::string> protectedFolders;
};

// A data file held open for reading by this process, so that the elevated
// copy reads it through this process's own handle: what this user may read,
// and nothing a name could be turned to meanwhile.
class HeldFile {
public:
    virtual ~HeldFile() = default;
    // The handle's value in this process, as the elevated copy names it.
    virtual std::uint64_t handleValue() const = 0;
    // Starts reading the file to its digest through this handle, on a thread
    // of its own: the bytes the elevated copy reads meanwhile. Once only.
    virtual void startDigest() = 0;
    // Waits for that, the windows answering meanwhile.
    virtual Result<Digest> digest() = 0;
};

// How a copy read back compared with what its source gave the copy.
struct ReadBack {
    bool same = false;
    // Why it was read through the system's cache, which may still hold what
    // the disk lost; "" where it was read from the disk itself.
    std::string cachedBecause;
};

// What a copy read, and how it read itself back where it did so as it went.
struct Copied {
    Digest digest;  // of the bytes read from the source
    // Where the copy read its own bytes back from the disk before it
    // replaced the target: how that compared. Where they differ, the target
    // is left as it was.
    std::optional<ReadBack> readBack;
};

class Files {
public:
    virtual ~Files() = default;
    // The running program's folder; only a drive's root folder ends with "\".
    virtual Result<std::string> programFolder() = 0;
    // The name of the file at `path` taken literally, or "" where there is none.
    virtual Result<std::string> findFile(const std::string& path) = 0;
    // kPermissionDenied where this user may not make it there.
    virtual Status createFolder(const std::string& path) = 0;
    // Replaces `to` only once a complete copy is on disk; kFileNotFound means
    // that `from` does not exist, kPermissionDenied that this user may not make
    // a file in the folder of `to`.
    virtual Result<Copied> copyFile(const std::string& from, const std::string& to) = 0;
    // Whether both names are known to be one file: the same file on the same
    // volume, however it is spelled or linked. False where either cannot be
    // opened, a target that does not exist yet among them.
    virtual bool sameFile(const std::string& a, const std::string& b) = 0;
    virtual Status deleteFile(const std::string& path) = 0;
    // A regular file (no folder, device or pipe) opened for reading, which
    // others may read but not change or delete while it is held;
    // kFileNotFound where there is none.
    virtual Result<std::unique_ptr<HeldFile>> holdForReading(const std::string& path) = 0;
    // Whether both files hold the same bytes, as the system reads them.
    // kFileNotFound where either is not there.
    virtual Result<bool> sameContents(const std::string& a, const std::string& b) = 0;
    // Whether the file at `path` holds the bytes `expected` was taken of, read
    // from the disk past the system's cache where the file system allows it:
    // the proof that a copy is whole. kFileNotFound where it is not there.
    virtual Result<ReadBack> readBack(const std::string& path, const Digest& expected) = 0;
    // The normal form of an absolute folder: separators and parts as the
    // system folds them (`/`, `.\`, doubled `\`), short names made long.
    virtual Result<std::string> normalFolder(const std::string& path) = 0;
    // Clears the read-only attribute of the file at `path`, where it is set.
    virtual Status clearReadOnly(const std::string& path) = 0;
    // The size of the file at `path` in bytes, for the log of a copy.
    virtual Result<std::uint64_t> fileSize(const std::string& path) = 0;
    // Whether `path` names a file with something in it: false where there is
    // nothing, a folder or a device there, or the file is empty.
    virtual Result<bool> isNonEmptyFile(const std::string& path) = 0;
    virtual VirtualStoreFolders virtualStore() = 0;
};

// A file that a run's log is appended to, a line at a time.
class LogFile {
public:
    virtual ~LogFile() = default;
    // One line, stamped with the local time and the process id.
    virtual Status appendLine(const std::string& text) = 0;
};

// Why a log is refused that is one of the files it must never be.
inline constexpr char kLogIsOffLimits[] =
    "セットアップの出題ファイル、ジモルガ本体、またはセットアップ自身のため、ログには使えません。";

class LogFiles {
public:
    virtual ~LogFiles() = default;
    // The file at `path`, made where it is not there yet and never cut short,
    // once it has taken `firstLine`: a file that takes no line is no log. A
    // relative path is taken from the current folder: the user typed it.
    // Refused, with kLogIsOffLimits and nothing written, where it is one of
    // `offLimits` or, on the real system, the running program itself: by
    // identity (as Files::sameFile tells) and, for one not there yet, by its
    // name in any spelling, before anything is made. A file this call made
    // and then refused for any reason is removed again.
    virtual Result<std::unique_ptr<LogFile>> openForAppend(
        const std::string& path, const std::vector<std::string>& offLimits,
        const std::string& firstLine) = 0;
};

// A steady count of milliseconds, for how long a step took.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t milliseconds() = 0;
};

// This same program run again with administrator rights, for the one step
// that needs them.
class Elevation {
public:
    virtual ~Elevation() = default;
    // Starts this program with `arguments` after the system has asked the user
    // (or whoever may allow it) for administrator rights, and waits for it to
    // end while the windows stay responsive, the prompt as well. Its exit
    // code; an error where it could not be started, with the system's
    // ERROR_CANCELLED (1223) where the prompt was declined, kElevationNotAsked
    // where no prompt may be shown. The prompt is `owner`'s, so that it comes
    // to the front instead of flashing in the task bar.
    virtual Result<int> runElevated(const std::string& arguments, Window& owner) = 0;
    // This process's id, by which the elevated copy finds the handles it is given.
    virtual std::uint32_t processId() = 0;
};

// What the elevated copy, running with administrator rights, may do and no
// more: read through the handles of the process that started it, and write
// new files into the one folder it has checked.
class ElevatedCopySystem {
public:
    virtual ~ElevatedCopySystem() = default;
    // Refused unless `processId` is the process that started this one and
    // runs this same program; its handles are what copyFromParent reads.
    virtual Status adoptParent(std::uint32_t processId) = 0;
    // Makes `folder` where it is not there and opens it, and keeps it from
    // being moved. Refused unless the folder opened is `folder` itself on a
    // local fixed drive, reached through no link or other reparse point, and
    // its parent holds `gameExe` as a regular file: a game's folder.
    virtual Status openSetFolder(const std::string& folder, const std::string& gameExe) = 0;
    // What the parent's file `handle` held when it was opened, as `name` in
    // the opened folder: a new temporary file there, moved over the old one.
    virtual Status copyFromParent(std::uint64_t handle, const std::string& name) = 0;
};

struct Platform {
    Ui& ui;
    // The screen in its own pixels, for the title, which follows the density itself.
    Screen& screen;
    // The screen as a program made for 96 DPI sees it: 15 twips a pixel and its
    // size in pixels of 96 DPI. The progress window is written in those.
    Screen& screenAt96Dpi;
    SettingsStore& settings;
    Files& files;
    Elevation& elevation;
    Notes& notes;
};

}  // namespace platform
