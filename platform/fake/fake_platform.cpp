/*
 * Plays the platform for tests, with no real screen, settings store or disk. One FakePlatform
 * answers for seven interfaces out of maps and lists that a test fills in, and most calls add a
 * line to `log`, so that the order of effects can be compared as text. Arranged failures are
 * mostly looked up after that line is written, so a refused call still shows. Time is the counter
 * nowMs, which a copy moves by copyMs and runModal moves from timer to timer. Windows, labels,
 * timers and held files refer back to the FakePlatform, which must outlive them.
 */
#include "platform/fake/fake_platform.h"

#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace fake {

namespace {

// A stream drops trailing zeros, so 9.75 is logged as "9.75", where std::to_string would give
// "9.750000".
std::string number(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

std::string pointerName(platform::MousePointer pointer) {
    return pointer == platform::MousePointer::Hourglass ? "hourglass" : "default";
}

// Logged as it is released, so the log shows how long it was held.
class FakeShutdownBlock final : public platform::ShutdownBlock {
public:
    FakeShutdownBlock(FakePlatform& fake, std::string window)
        : fake_(fake), window_(std::move(window)) {}
    ~FakeShutdownBlock() override { fake_.log.push_back("release shutdown " + window_); }

private:
    FakePlatform& fake_;
    std::string window_;
};

// Remembers its size and whether it was unloaded; the rest goes to the shared FakePlatform. The
// owner is a plain pointer, null for Form1, and must still be alive when showModal() returns to
// it.
class FakeWindow final : public platform::Window {
public:
    FakeWindow(FakePlatform& fake, std::string name, FakeWindow* owner,
               platform::Handler onActivate)
        : fake_(fake), name_(std::move(name)), owner_(owner),
          onActivate_(std::move(onActivate)) {}

    const std::string& name() const { return name_; }
    // Reached from showModeless() and, for an owner, from the end of its child's showModal(). The
    // handler may be empty, as it is for Form2.
    void activate() {
        fake_.log.push_back("activate " + name_);
        if (onActivate_) onActivate_();
    }

    int clientWidth() const override {
        // The screen's width stands for the client width unless the test sets another.
        return fake_.titleClientWidth.value_or(fake_.screenWidth);
    }
    void setCaption(const std::string& caption) override {
        fake_.log.push_back("caption " + name_ + " " + caption);
    }
    void setOuterSize(platform::TwipsSize size) override {
        // Kept in twips as given, so that outerWidth() and outerHeight() return exactly what was
        // set; rounding to pixels is for the log alone.
        width_ = size.width;
        height_ = size.height;
        fake_.log.push_back("size " + name_ + " " + pixels(size.width, fake_.twipsX) + "x" +
                            pixels(size.height, fake_.twipsY));
    }
    float outerWidth() const override { return width_; }
    float outerHeight() const override { return height_; }
    void setOuterPosition(platform::TwipsPosition position) override {
        fake_.log.push_back("position " + name_ + " " + pixels(position.left, fake_.twipsX) +
                            "," + pixels(position.top, fake_.twipsY));
    }
    void setMousePointer(platform::MousePointer pointer) override {
        fake_.log.push_back("pointer " + name_ + " " + pointerName(pointer));
    }
    void repaint() override { fake_.log.push_back("repaint " + name_); }
    void showModeless() override {
        fake_.log.push_back("show " + name_);
        // The handler runs inside this call, so all that it does is logged before showModeless()
        // returns.
        activate();
    }
    void showModal() override {
        // `unloaded_` goes by reference: the loop ends when a timer's handler calls unload() on
        // this window.
        fake_.runModal(name_, unloaded_);
        // The owner becomes active again once the modal window closes, so its handler runs once
        // more and has to be ready for a second call.
        if (owner_) owner_->activate();
    }
    void unload() override {
        fake_.log.push_back("unload " + name_);
        // Just a flag: the object lives on until its unique_ptr lets go, and showModal() still
        // uses it after the loop.
        unloaded_ = true;
    }
    platform::MessageResult messageBox(const std::string& text, const std::string& title,
                                       platform::MessageStyle style) override {
        // Boxes of a window and boxes without one share the same list and the same queue of
        // answers.
        return fake_.messageBox(text, title, style);
    }
    void exitOnSessionEnd(int exitCode, platform::Handler lastWords) override {
        fake_.log.push_back("session end " + name_ + " exits " + std::to_string(exitCode));
        // Kept for the test to call when it wants to play the end of the session; a later call
        // replaces the handler.
        fake_.sessionEndLastWords = std::move(lastWords);
    }
    bool quitRequested() const override { return fake_.quitPosted; }
    std::unique_ptr<platform::ShutdownBlock> holdShutdown(const std::string& reason) override {
        fake_.log.push_back("hold shutdown " + name_ + " " + reason);
        return std::make_unique<FakeShutdownBlock>(fake_, name_);
    }

private:
    static std::string pixels(float twips, float twipsPerPixel) {
        // At 15 twips to the pixel, 7200 twips come out as 480.
        return std::to_string(std::lround(twips / twipsPerPixel));
    }

    FakePlatform& fake_;
    std::string name_;
    FakeWindow* owner_;
    platform::Handler onActivate_;
    bool unloaded_ = false;
    float width_ = 0;
    float height_ = 0;
};

class FakeLabel final : public platform::Label {
public:
    // `state_` is looked up by the member name_, since the parameter has been moved from by then;
    // this needs name_ declared ahead of state_.
    FakeLabel(FakePlatform& fake, std::string name, const platform::FontSpec& font)
        : fake_(fake), name_(std::move(name)), state_(fake.labels[name_]) {
        // A label starts empty, hidden and at 0,0. The entry stays in `labels` after the label is
        // gone, so a test can still read its last state.
        state_ = {font.face, font.points, 0, 0, "", false};
    }

    // installedFaces must not be empty, as its first entry is the fallback.
    void setFontName(const std::string& face) override {
        // Like the real layer: a face that is not installed falls back to an
        // installed Mincho face, and the label reports what it really uses.
        state_.face = fake_.installedFaces.count(face) ? face : *fake_.installedFaces.begin();
        fake_.log.push_back(name_ + " face " + state_.face);
    }
    std::string fontName() const override { return state_.face; }
    void setFontSize(float points) override {
        // Fonts come in whole pixels at the screen's density.
        const float dpi = 1440 / fake_.twipsY;
        // At 15 twips to the pixel the density is 96: 10 points are 13.33 pixels, rounded to 13,
        // which is 9.75 points.
        state_.points = static_cast<float>(std::lround(points * dpi / 72)) * 72 / dpi;
        // Both sizes are logged, the one asked for and the one the label reports from now on.
        fake_.log.push_back(name_ + " size " + number(points) + " -> " + number(state_.points));
    }
    float fontSize() const override { return state_.points; }
    void setPosition(platform::Position position) override {
        state_.left = position.left;
        state_.top = position.top;
        fake_.log.push_back(name_ + " at left " + std::to_string(position.left) + " top " +
                            std::to_string(position.top));
    }
    void setText(const std::string& text) override {
        state_.text = text;
        fake_.log.push_back(name_ + " text " + text);
    }
    std::string text() const override { return state_.text; }
    void setVisible(bool visible) override {
        state_.visible = visible;
        fake_.log.push_back(name_ + (visible ? " visible" : " hidden"));
    }

private:
    FakePlatform& fake_;
    std::string name_;
    LabelState& state_;  // in a std::map, so it stays where it is
};

class FakeDrawingBox final : public platform::DrawingBox {
public:
    explicit FakeDrawingBox(FakePlatform& fake) : fake_(fake) {}
    void setBounds(platform::Position position, platform::Size size) override {
        fake_.log.push_back("Picture1 bounds " + std::to_string(position.left) + "," +
                            std::to_string(position.top) + " " + std::to_string(size.width) +
                            "x" + std::to_string(size.height));
    }
    void fillBox(platform::Position from, platform::Position to, platform::Colour colour) override {
        // std::hex sticks to the stream, so the coordinates go out before it and std::dec is set
        // again for the time. A colour of 255 reads "&HFF&".
        std::ostringstream out;
        out << "Picture1 fill " << from.left << "," << from.top << "-" << to.left << "," << to.top << " &H"
            << std::hex
            << std::uppercase << colour << "& t=" << std::dec << fake_.nowMs;
        fake_.log.push_back(out.str());
    }

private:
    FakePlatform& fake_;
};

}  // namespace

// Stands for one entry of timers_. It keeps an index, not a pointer, because a later createTimer()
// may move the entries as the list grows.
class FakeTimer final : public platform::Timer {
public:
    FakeTimer(FakePlatform& fake, std::size_t index) : fake_(fake), index_(index) {}
    // The entry is marked dead and not removed, since removing it would shift the indexes that
    // other timers hold.
    ~FakeTimer() override { fake_.timers_[index_].alive = false; }

private:
    FakePlatform& fake_;
    std::size_t index_;
};

// The same object fills all seven places, so effects of different interfaces land in one log in
// their true order.
FakePlatform::FakePlatform() : platform_{*this, *this, *this, *this, *this, *this, *this} {}

std::string FakePlatform::key(const std::string& app, const std::string& section,
                              const std::string& key) {
    // The form in which a test writes the keys of `settings`, failingGets and failingSaves: app,
    // section and key with backslashes between.
    return app + "\\" + section + "\\" + key;
}

platform::Error FakePlatform::error(std::string description) {
    return platform::Error{0, 5, std::move(description)};
}

platform::Error FakePlatform::fileNotFound() {
    // The program's own number comes first, then Windows' code 2, which the text names as well.
    return platform::Error{platform::kFileNotFound, 2, "エラー 2: 指定されたファイルが見つかりません。"};
}

platform::Error FakePlatform::permissionDenied() {
    return platform::Error{platform::kPermissionDenied, 5, "エラー 5: アクセスが拒否されました。"};
}

platform::Result<std::unique_ptr<platform::Window>> FakePlatform::createTitleWindow(
    platform::Colour back, platform::Handler onActivate) {
    std::ostringstream out;
    out << "create Form1 &H" << std::hex << std::uppercase << back << "&";
    log.push_back(out.str());
    // failingWindows is keyed by the names used in the log: Form1, Form2 and Picture1.
    if (auto failing = failingWindows.find("Form1"); failing != failingWindows.end())
        return std::unexpected(failing->second);
    return std::make_unique<FakeWindow>(*this, "Form1", nullptr, std::move(onActivate));
}

platform::Result<std::unique_ptr<platform::Window>> FakePlatform::createProgressWindow(
    platform::Window& owner) {
    log.push_back("create Form2");
    if (auto failing = failingWindows.find("Form2"); failing != failingWindows.end())
        return std::unexpected(failing->second);
    // The cast throws std::bad_cast for any window not made here, so a decorator must hand down
    // the window it wraps. Form2 gets no activation handler.
    return std::make_unique<FakeWindow>(*this, "Form2", &dynamic_cast<FakeWindow&>(owner),
                                        nullptr);
}

std::unique_ptr<platform::Label> FakePlatform::createLabel(platform::Window& window,
                                                           const platform::FontSpec& font,
                                                           platform::Colour text) {
    (void)window;
    // Named by order of creation: making the labels in another order renames them in the log and
    // in `labels`.
    const std::string name = "Label" + std::to_string(++labelsCreated_);
    std::ostringstream out;
    // The hexadecimal colour comes last, so that the size and the charset are still written in
    // decimal.
    out << "create " << name << " " << font.face << " " << font.points << "pt"
        << (font.bold ? " bold" : "") << (font.italic ? " italic" : "") << " charset "
        << font.charset << " &H" << std::hex << std::uppercase << text << "&";
    log.push_back(out.str());
    return std::make_unique<FakeLabel>(*this, name, font);
}

platform::Result<std::unique_ptr<platform::DrawingBox>> FakePlatform::createDrawingBox(
    platform::Window& window) {
    (void)window;
    log.push_back("create Picture1");
    if (auto failing = failingWindows.find("Picture1"); failing != failingWindows.end())
        return std::unexpected(failing->second);
    return std::make_unique<FakeDrawingBox>(*this);
}

std::unique_ptr<platform::Timer> FakePlatform::createTimer(platform::Window& window,
                                                           int intervalMs,
                                                           platform::Handler onTick) {
    (void)window;
    log.push_back("create Timer1 " + std::to_string(intervalMs) + "ms");
    // First due one interval from now: made at 500 with an interval of 100, it ticks at 600, then
    // 700.
    timers_.push_back({intervalMs, nowMs + intervalMs, std::move(onTick), true});
    return std::make_unique<FakeTimer>(*this, timers_.size() - 1);
}

platform::Result<std::string> FakePlatform::get(const std::string& app,
                                                const std::string& section,
                                                const std::string& name,
                                                const std::string& fallback) {
    const std::string k = key(app, section, name);
    log.push_back("get " + k);
    // An arranged failure wins over a stored value.
    if (auto failing = failingGets.find(k); failing != failingGets.end())
        return std::unexpected(failing->second);
    // A value stored empty is returned empty; the fallback is for a key that is not there.
    if (auto found = settings.find(k); found != settings.end()) return found->second;
    return fallback;
}

platform::Status FakePlatform::save(const std::string& app, const std::string& section,
                                    const std::string& name, const std::string& value) {
    const std::string k = key(app, section, name);
    log.push_back("save " + k + "=" + value);
    // Checked before the store is touched, so a failed save leaves the old value in place.
    if (auto failing = failingSaves.find(k); failing != failingSaves.end())
        return std::unexpected(failing->second);
    settings[k] = value;
    return {};
}

platform::Status FakePlatform::flush(const std::string& app) {
    log.push_back("flush " + app);
    // Counted over all apps, failed calls included. With the count starting at 0 and
    // firstFailingFlush at 2, the first flush passes and later ones fail for the apps in
    // failingFlushes.
    ++flushes_;
    if (auto failing = failingFlushes.find(app);
        failing != failingFlushes.end() && flushes_ >= firstFailingFlush)
        return std::unexpected(failing->second);
    return {};
}

// A question, not an effect, so it is not logged.
platform::Result<std::string> FakePlatform::programFolder() {
    if (failingFolder) return std::unexpected(*failingFolder);
    return folder;
}

platform::Result<std::string> FakePlatform::findFile(const std::string& path) {
    log.push_back("find " + path);
    // An arranged answer comes before `files`, so a test can have a lookup fail, or find a name
    // that differs from the one asked for.
    if (auto answer = lookups.find(path); answer != lookups.end()) return answer->second;
    // Not found is an empty name, not an error; callers tell the two apart.
    if (!files.count(path)) return std::string();
    // The bare name after the last backslash. Without one, npos + 1 wraps to 0 and the whole path
    // is returned.
    return path.substr(path.rfind('\\') + 1);
}

platform::Status FakePlatform::createFolder(const std::string& path) {
    log.push_back("mkdir " + path);
    if (auto failing = failingFolders.find(path); failing != failingFolders.end())
        return std::unexpected(failing->second);
    // insert() both tests and creates: a folder already in the set is refused. Whether the parent
    // exists is not asked.
    if (!folders.insert(path).second) return std::unexpected(error("エラー 183: 既に存在するファイルを作成することはできません。"));
    return {};
}

namespace {

// Takes the same digest as the real code, so that those from copyFile(), held files and readBack()
// can be compared with each other.
platform::Digest digestOf(const std::string& bytes) {
    return platform::DigestBuilder::of(bytes.data(), bytes.size(),
                                       platform::chunkHashOfThisProcessor());
}

}  // namespace

platform::Result<platform::Copied> FakePlatform::copyFile(const std::string& from,
                                                          const std::string& to) {
    log.push_back("copy " + from + " -> " + to);
    // A missing source is reported ahead of a refusal at the target. The refusals come before the
    // clock moves, so a refused copy takes no time.
    auto source = files.find(from);
    if (source == files.end()) return std::unexpected(fileNotFound());
    if (auto failing = failingCopies.find(to); failing != failingCopies.end())
        return std::unexpected(failing->second);
    if (readOnly.count(to)) return std::unexpected(error());  // as Windows refuses it
    nowMs += copyMs;
    const std::string read = source->second;  // the target may be the source's other name
    const auto as = copiedAs.find(to);
    // copiedAs plays a copy that goes wrong: the bytes given there land in the target in place of
    // those read.
    const std::string& written = as != copiedAs.end() ? as->second : read;
    // The digest is of what was read, not of what was written. If "AB" is read and "AX" written, a
    // later readBack() with this digest finds the difference.
    platform::Copied copied{digestOf(read), std::nullopt};
    if (copiesReadThemselvesBack) {
        log.push_back("read back as copied " + to);
        const auto cached = cachedReadBacks.find(to);
        // The second field is the reason for reading through the cache, empty when the test gave
        // none for this target.
        copied.readBack = platform::ReadBack{
            written == read, cached == cachedReadBacks.end() ? "" : cached->second};
        // A mismatch is still returned as a success, so the caller has to look at readBack->same
        // as well as the result.
        if (!copied.readBack->same) return copied;  // the target left as it was
    }
    files[to] = written;
    return copied;
}

// A question, not an effect, so it is not logged: the copies and deletes that
// follow or do not follow show its answer.
bool FakePlatform::sameFile(const std::string& a, const std::string& b) {
    // A path that does not exist is the same file as nothing, not even as itself.
    if (!files.count(a) || !files.count(b)) return false;
    // A pair in sameFiles counts in either order, so a test enters it once.
    return a == b || sameFiles.count({a, b}) || sameFiles.count({b, a});
}

platform::Status FakePlatform::deleteFile(const std::string& path) {
    log.push_back("delete " + path);
    // Refusals come in this order: one the test arranged, then a file still held, then a file that
    // is not there.
    if (auto failing = failingDeletes.find(path); failing != failingDeletes.end())
        return std::unexpected(failing->second);
    // A file is held without sharing its deletion, as the system's holds are.
    for (const auto& [handle, heldPath] : held)
        if (heldPath == path)
            return std::unexpected(platform::Error{
                75, 32, "エラー 32: プロセスはファイルにアクセスできません。別のプロセスが使用中です。"});
    // erase() returns how many entries went, so 0 means there was no such file.
    if (!files.erase(path)) return std::unexpected(fileNotFound());
    return {};
}

namespace {

class FakeHeldFile final : public platform::HeldFile {
public:
    FakeHeldFile(FakePlatform& fake, std::uint64_t handle) : fake_(fake), handle_(handle) {}
    ~FakeHeldFile() override {
        // Logged before the entry is erased, since the path is kept nowhere else. Once it is gone,
        // deleteFile() no longer refuses the path on account of this hold.
        fake_.log.push_back("unhold " + fake_.held[handle_]);
        fake_.held.erase(handle_);
    }
    std::uint64_t handleValue() const override { return handle_; }
    // Taken of the bytes as they were when the reading started.
    void startDigest() override {
        // A second call does nothing, so the digest is taken and logged once per hold.
        if (digest_) return;
        const std::string& path = fake_.held[handle_];
        fake_.log.push_back("digest " + path);
        if (auto failing = fake_.failingDigests.find(path); failing != fake_.failingDigests.end())
            digest_ = std::unexpected(failing->second);
        else
            digest_ = digestOf(fake_.files[path]);
    }
    platform::Result<platform::Digest> digest() override {
        // Makes sure digest_ is filled before it is read, for a caller that never called
        // startDigest().
        startDigest();
        return *digest_;
    }

private:
    FakePlatform& fake_;
    std::uint64_t handle_;
    // Empty until the digest is started; after that it holds either the digest or the arranged
    // failure.
    std::optional<platform::Result<platform::Digest>> digest_;
};

}  // namespace

platform::Result<std::unique_ptr<platform::HeldFile>> FakePlatform::holdForReading(
    const std::string& path) {
    log.push_back("hold " + path);
    if (auto failing = failingHolds.find(path); failing != failingHolds.end())
        return std::unexpected(failing->second);
    if (!files.count(path)) return std::unexpected(fileNotFound());
    // Counted upwards and not reused, so two holds of one path stay apart in `held` and end
    // separately.
    const std::uint64_t handle = nextHandle_++;
    held[handle] = path;
    return std::unique_ptr<platform::HeldFile>(std::make_unique<FakeHeldFile>(*this, handle));
}

platform::Result<bool> FakePlatform::sameContents(const std::string& a, const std::string& b) {
    log.push_back("compare " + a + " = " + b);
    // failingReadBacks serves readBack() too; here a failure arranged for either path is enough.
    for (const std::string& path : {a, b})
        if (auto failing = failingReadBacks.find(path); failing != failingReadBacks.end())
            return std::unexpected(failing->second);
    const auto first = files.find(a);
    const auto second = files.find(b);
    if (first == files.end() || second == files.end()) return std::unexpected(fileNotFound());
    // Different bytes give false, not an error. Two empty files are the same.
    return first->second == second->second;
}

platform::Result<platform::ReadBack> FakePlatform::readBack(const std::string& path,
                                                            const platform::Digest& expected) {
    log.push_back("read back " + path);
    if (auto failing = failingReadBacks.find(path); failing != failingReadBacks.end())
        return std::unexpected(failing->second);
    const auto file = files.find(path);
    if (file == files.end()) return std::unexpected(fileNotFound());
    const auto cached = cachedReadBacks.find(path);
    // A digest that does not match comes back as `same` false; errors are for files that could not
    // be read.
    return platform::ReadBack{digestOf(file->second) == expected,
                              cached == cachedReadBacks.end() ? "" : cached->second};
}

platform::Result<std::string> FakePlatform::normalFolder(const std::string& path) {
    // The path comes back unchanged unless the test arranged another answer, which may be an
    // error.
    if (auto answer = normalFolders.find(path); answer != normalFolders.end()) return answer->second;
    return path;
}

platform::Status FakePlatform::clearReadOnly(const std::string& path) {
    // Logged when there was a flag to clear, so a file already writable leaves no trace. From then
    // on copyFile() accepts the path as a target.
    if (readOnly.erase(path)) log.push_back("writable " + path);
    return {};
}

platform::Result<std::uint64_t> FakePlatform::fileSize(const std::string& path) {
    // Not logged here. With a log around it, a copy from a missing source shows up as a failed
    // copy, not as a failed size.
    const auto file = files.find(path);
    if (file == files.end()) return std::unexpected(fileNotFound());
    return file->second.size();
}

platform::Result<bool> FakePlatform::isNonEmptyFile(const std::string& path) {
    if (auto failing = failingReads.find(path); failing != failingReads.end())
        return std::unexpected(failing->second);
    const auto file = files.find(path);
    // A missing file and an empty one are both a plain false; errors come from failingReads.
    return file != files.end() && !file->second.empty();
}

namespace {

class FakeLogFile final : public platform::LogFile {
public:
    // Whether writes fail is settled when the file is opened; changing failingLogWrites afterwards
    // does not reach a log already open.
    FakeLogFile(std::vector<std::string>& lines, bool failing)
        : lines_(lines), failing_(failing) {}
    platform::Status appendLine(const std::string& text) override {
        if (failing_) return std::unexpected(FakePlatform::error("エラー 112: ディスクに十分な空き領域がありません。"));
        lines_.push_back(text);
        return {};
    }

private:
    std::vector<std::string>& lines_;  // in a std::map, so it stays where it is
    bool failing_;
};

}  // namespace

platform::Result<std::unique_ptr<platform::LogFile>> FakePlatform::openForAppend(
    const std::string& path, const std::vector<std::string>& offLimits,
    const std::string& firstLine) {
    if (auto failing = failingLogOpens.find(path); failing != failingLogOpens.end())
        return std::unexpected(failing->second);
    // The paths are compared directly as well, because sameFile() says no for a path missing from
    // `files`, as that of a log not yet written may be.
    for (const std::string& file : offLimits)
        if (path == file || sameFile(path, file))
            return std::unexpected(platform::Error{0, 0, platform::kLogIsOffLimits});
    // Asked before logFiles[path] below, which would create the entry and make the answer no.
    const bool made = !logFiles.count(path);
    auto file = std::make_unique<FakeLogFile>(logFiles[path], failingLogWrites.count(path) > 0);
    if (auto written = file->appendLine(firstLine); !written) {
        // A log that could not take its first line is removed again if this call made it; one that
        // was there before keeps its lines.
        if (made) logFiles.erase(path);
        return std::unexpected(written.error());
    }
    return std::unique_ptr<platform::LogFile>(std::move(file));
}

platform::Result<int> FakePlatform::runElevated(const std::string& arguments,
                                                platform::Window& owner) {
    log.push_back("elevate " + arguments);
    // The owner's name is kept for the test to check. As in createProgressWindow(), the cast
    // throws for a window not made here.
    elevationOwners.push_back(dynamic_cast<FakeWindow&>(owner).name());
    // Thrown rather than returned: as an error it could pass for a refused elevation, and the test
    // would carry on.
    if (!elevated) throw std::logic_error("an elevated run that the test did not arrange");
    return elevated(arguments);
}

platform::MessageResult FakePlatform::messageBox(const std::string& text,
                                                 const std::string& title,
                                                 platform::MessageStyle style) {
    log.push_back("box " + title);
    // The time is stored with the box, so a test can tell when on the fake clock it came up.
    boxes.push_back({text, title, style, nowMs});
    // Runs before the answer is taken, so it can change state as if while the box is open, or
    // still queue the answer.
    if (duringBox) duringBox(title);
    return nextAnswer();
}

platform::MessageResult FakePlatform::nextAnswer() {
    // With nothing queued a box is answered OK, so a test lists answers up to the last one that
    // differs.
    if (answers.empty()) return platform::MessageResult::Ok;
    const auto answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

// Plays the message loop of a modal window: it picks the timer due next, sets the clock to its
// time and calls its handler, until one of them unloads the window. Nothing really waits, so
// eleven seconds on the fake clock pass at once.
void FakePlatform::runModal(const std::string& windowName, const bool& unloaded) {
    log.push_back("modal " + windowName);
    // Ten minutes, 600,000 ms, measured on nowMs itself and not from the moment the window was
    // shown.
    constexpr long kGiveUpMs = 10 * 60 * 1000;  // a window that never closes itself
    while (!unloaded) {
        TimerEntry* next = nullptr;
        // Of timers due at the same time, the one created first wins, as a later one must be
        // strictly earlier to replace it.
        for (auto& timer : timers_)
            if (timer.alive && (!next || timer.dueMs < next->dueMs)) next = &timer;
        // With no live timer nothing could unload the window any more, and the loop would never
        // end.
        if (!next || next->dueMs > kGiveUpMs)
            throw std::logic_error("modal " + windowName + " never closes");
        nowMs = next->dueMs;
        // Moved on before the call: a handler that creates a timer may make the list move its
        // entries, and `next` must not be used after that.
        next->dueMs += next->intervalMs;
        // The handler may destroy its own timer; keep a copy to call.
        const platform::Handler tick = next->onTick;
        tick();
    }
}

}  // namespace fake
