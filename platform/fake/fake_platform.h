// A recording stand-in for the operating system, so the setup's steps run and
// are checked natively: every effect lands in one ordered log, files live in a
// map, the settings in another, and time is a virtual clock driven by the
// modal loop.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace fake {

// A label as it stands, whatever order its setters ran in.
struct LabelState {
    std::string face;
    float points = 0;
    int left = 0;
    int top = 0;
    std::string text;
    bool visible = false;
};

struct MessageBoxCall {
    std::string text;
    std::string title;
    platform::MessageStyle style;
    long atMs;  // virtual time when it was shown
};

class FakePlatform final : public platform::Ui,
                           public platform::Screen,
                           public platform::SettingsStore,
                           public platform::Files,
                           public platform::LogFiles,
                           public platform::Clock,
                           public platform::Elevation,
                           public platform::Notes {
public:
    // Its windows have no density of their own: the screen a program made for
    // 96 DPI sees is the one arranged here, as on a 96-DPI screen.
    FakePlatform();
    platform::Platform& platform() { return platform_; }

    // --- what the test arranges ---
    int screenWidth = 1024;
    int screenHeight = 768;
    float twipsX = 15;
    float twipsY = 15;
    std::optional<int> titleClientWidth;  // defaults to the screen width
    std::set<std::string> installedFaces{"IPA明朝"};
    std::vector<platform::MessageResult> answers;  // next message box answers; Ok when empty
    std::string folder = "C:\\ジモルガ";
    std::optional<platform::Error> failingFolder;  // programFolder() fails with it
    std::map<std::string, std::string> settings;   // "APP\\SECTION\\KEY" -> text
    std::map<std::string, platform::Error> failingGets;
    std::map<std::string, platform::Error> failingSaves;
    std::map<std::string, platform::Error> failingFlushes;  // by app
    int firstFailingFlush = 1;  // of failingFlushes, counting every flush from 1
    std::map<std::string, std::string> files;      // path -> content
    std::set<std::string> folders;
    std::map<std::string, platform::Error> failingFolders;  // by path, before "already there"
    std::map<std::string, platform::Result<std::string>> lookups;  // overrides findFile
    std::map<std::string, platform::Error> failingCopies;  // by target path
    long copyMs = 0;  // how long a copy takes, in virtual time
    // Names that are one file, by a link or a second spelling; either way round.
    std::set<std::pair<std::string, std::string>> sameFiles;
    std::map<std::string, platform::Error> failingDeletes;
    std::map<std::string, platform::Error> failingReads;  // isNonEmptyFile, by path
    std::map<std::string, platform::Error> failingHolds;      // holdForReading, by path
    std::map<std::string, platform::Error> failingReadBacks;  // sameContents and readBack
    std::map<std::string, platform::Error> failingDigests;    // HeldFile::digest, by path
    // Files whose file system refuses to be read past its cache, and its words.
    std::map<std::string, std::string> cachedReadBacks;
    // A copy to one of these targets reports success but leaves these bytes:
    // a disk that lost a write, a copy ended from outside.
    std::map<std::string, std::string> copiedAs;
    // Each copy reads itself back before it replaces its target, as the
    // system's own copies do; the elevated copy's do not.
    bool copiesReadThemselvesBack = false;
    std::set<std::string> readOnly;  // files with the read-only attribute
    // normalFolder's answers, a failure among them; else the path as given.
    std::map<std::string, platform::Result<std::string>> normalFolders;
    std::uint32_t ownProcessId = 4242;
    platform::VirtualStoreFolders virtualStoreFolders;
    // The elevated run of this program: given its arguments, how it ends. A
    // test that leads to one arranges it. The handles it is given are
    // `held`'s keys while the setup holds them.
    std::function<platform::Result<int>(const std::string& arguments)> elevated;
    // Windows and drawing boxes the system cannot make, by name: "Form1", "Form2", "Picture1".
    std::map<std::string, platform::Error> failingWindows;
    std::map<std::string, platform::Error> failingLogOpens;  // by path
    std::set<std::string> failingLogWrites;                  // opened, but every line fails
    bool quitPosted = false;  // a WM_QUIT from outside is waiting
    // Run as each box comes up, with its title: what happens meanwhile.
    std::function<void(const std::string& title)> duringBox;

    // --- what the test reads back ---
    std::vector<std::string> log;
    std::vector<MessageBoxCall> boxes;
    std::map<std::string, LabelState> labels;  // by name: "Label1", "Label2"
    // The lines appended to each log file, without time stamps. Logs are not
    // effects of the setup, so they stay out of `log`.
    std::map<std::string, std::vector<std::string>> logFiles;
    long nowMs = 0;
    // What the title window runs when the session ends before the copies,
    // just before the process would end.
    platform::Handler sessionEndLastWords;
    std::map<std::uint64_t, std::string> held;  // handle value -> path, while held
    // The window that owned each elevation prompt, by name: "Form1".
    std::vector<std::string> elevationOwners;

    static std::string key(const std::string& app, const std::string& section,
                           const std::string& key);
    // A failure other than a missing file, as the system words it.
    static platform::Error error(std::string description = "エラー 5: アクセスが拒否されました。");
    static platform::Error fileNotFound();
    // The system refuses this user the folder, or a file in it.
    static platform::Error permissionDenied();

    // platform::Ui
    platform::Result<std::unique_ptr<platform::Window>> createTitleWindow(
        platform::Colour back, platform::Handler onActivate) override;
    platform::Result<std::unique_ptr<platform::Window>> createProgressWindow(
        platform::Window& owner) override;
    std::unique_ptr<platform::Label> createLabel(platform::Window& window,
                                                 const platform::FontSpec& font,
                                                 platform::Colour text) override;
    platform::Result<std::unique_ptr<platform::DrawingBox>> createDrawingBox(
        platform::Window& window) override;
    std::unique_ptr<platform::Timer> createTimer(platform::Window& window, int intervalMs,
                                                 platform::Handler onTick) override;
    platform::MessageResult messageBox(const std::string& text, const std::string& title,
                                       platform::MessageStyle style) override;

    // platform::Screen
    int widthPixels() const override { return screenWidth; }
    int heightPixels() const override { return screenHeight; }
    float twipsPerPixelX() const override { return twipsX; }
    float twipsPerPixelY() const override { return twipsY; }

    // platform::SettingsStore
    platform::Result<std::string> get(const std::string& app, const std::string& section,
                                      const std::string& key,
                                      const std::string& fallback) override;
    platform::Status save(const std::string& app, const std::string& section,
                          const std::string& key, const std::string& value) override;
    platform::Status flush(const std::string& app) override;

    // platform::Files
    platform::Result<std::string> programFolder() override;
    platform::Result<std::string> findFile(const std::string& path) override;
    platform::Status createFolder(const std::string& path) override;
    platform::Result<platform::Copied> copyFile(const std::string& from,
                                                const std::string& to) override;
    bool sameFile(const std::string& a, const std::string& b) override;
    platform::Status deleteFile(const std::string& path) override;
    platform::Result<std::unique_ptr<platform::HeldFile>> holdForReading(
        const std::string& path) override;
    platform::Result<bool> sameContents(const std::string& a, const std::string& b) override;
    platform::Result<platform::ReadBack> readBack(const std::string& path,
                                                  const platform::Digest& expected) override;
    platform::Result<std::string> normalFolder(const std::string& path) override;
    platform::Status clearReadOnly(const std::string& path) override;
    // A question, like sameFile, so it is not logged.
    platform::Result<std::uint64_t> fileSize(const std::string& path) override;
    // A question too. A folder is one of `folders`, never one of `files`.
    platform::Result<bool> isNonEmptyFile(const std::string& path) override;

    // platform::LogFiles
    platform::Result<std::unique_ptr<platform::LogFile>> openForAppend(
        const std::string& path, const std::vector<std::string>& offLimits,
        const std::string& firstLine) override;

    // platform::Clock: the virtual time.
    std::int64_t milliseconds() override { return nowMs; }

    platform::VirtualStoreFolders virtualStore() override { return virtualStoreFolders; }

    // platform::Elevation
    platform::Result<int> runElevated(const std::string& arguments,
                                      platform::Window& owner) override;
    std::uint32_t processId() override { return ownProcessId; }

    // platform::Notes
    void note(const std::string& text) override { log.push_back("note " + text); }

    // Used by the fake windows.
    platform::MessageResult nextAnswer();
    void runModal(const std::string& windowName, const bool& unloaded);

private:
    struct TimerEntry {
        int intervalMs;
        long dueMs;
        platform::Handler onTick;
        bool alive;
    };
    friend class FakeTimer;
    std::vector<TimerEntry> timers_;
    int labelsCreated_ = 0;
    int flushes_ = 0;
    std::uint64_t nextHandle_ = 0x100;
    platform::Platform platform_;
};

}  // namespace fake
