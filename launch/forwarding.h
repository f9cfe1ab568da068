// The platform underneath, passed through call for call: each decorator
// derives from one of these and overrides only what it logs or answers, so a
// new call on an interface is one line here and none in the decorators.
// The windows of a decorated platform are ForwardingWindows, each around one
// of the platform underneath; every call that takes a window hands that one
// on, which is why the Ui and the Elevation are decorated together.
// Each base is built inline at once, in the decorator's constructor: its own
// table of calls then never reaches the exe, nor the calls the decorator
// overrides (the build inlines nothing else that early).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace launch::decorated {

using platform::Colour;
using platform::Copied;
using platform::Digest;
using platform::Error;
using platform::Handler;
using platform::HeldFile;
using platform::MessageResult;
using platform::MessageStyle;
using platform::ReadBack;
using platform::Result;
using platform::Status;
using platform::Window;

class ForwardingWindow : public Window {
public:
    [[gnu::always_inline]] explicit ForwardingWindow(std::unique_ptr<Window> inner)
        : inner_(std::move(inner)) {}

    Window& inner() { return *inner_; }

    int clientWidth() const override { return inner_->clientWidth(); }
    void setCaption(const std::string& caption) override { inner_->setCaption(caption); }
    void setOuterSize(platform::TwipsSize size) override { inner_->setOuterSize(size); }
    float outerWidth() const override { return inner_->outerWidth(); }
    float outerHeight() const override { return inner_->outerHeight(); }
    void setOuterPosition(platform::TwipsPosition position) override {
        inner_->setOuterPosition(position);
    }
    void setMousePointer(platform::MousePointer pointer) override {
        inner_->setMousePointer(pointer);
    }
    void repaint() override { inner_->repaint(); }
    void showModeless() override { inner_->showModeless(); }
    void showModal() override { inner_->showModal(); }
    void unload() override { inner_->unload(); }
    MessageResult messageBox(const std::string& text, const std::string& title,
                             MessageStyle style) override {
        return inner_->messageBox(text, title, style);
    }
    void exitOnSessionEnd(int exitCode, Handler lastWords) override {
        inner_->exitOnSessionEnd(exitCode, std::move(lastWords));
    }
    bool quitRequested() const override { return inner_->quitRequested(); }
    std::unique_ptr<platform::ShutdownBlock> holdShutdown(const std::string& reason) override {
        return inner_->holdShutdown(reason);
    }

private:
    std::unique_ptr<Window> inner_;
};

// The window underneath one of a decorated platform. A static cast, since a
// failed dynamic one would bring the library's exception machinery into the exe.
inline Window& underneath(Window& window) {
    return static_cast<ForwardingWindow&>(window).inner();
}

class ForwardingUi : public platform::Ui {
public:
    [[gnu::always_inline]] explicit ForwardingUi(platform::Ui& inner) : inner_(inner) {}

    Result<std::unique_ptr<Window>> createTitleWindow(Colour back, Handler onActivate) override {
        return wrapped<ForwardingWindow>(inner_.createTitleWindow(back, std::move(onActivate)));
    }
    Result<std::unique_ptr<Window>> createProgressWindow(Window& owner) override {
        return wrapped<ForwardingWindow>(inner_.createProgressWindow(underneath(owner)));
    }
    std::unique_ptr<platform::Label> createLabel(Window& window, const platform::FontSpec& font,
                                                 Colour text) override {
        return inner_.createLabel(underneath(window), font, text);
    }
    Result<std::unique_ptr<platform::DrawingBox>> createDrawingBox(Window& window) override {
        return inner_.createDrawingBox(underneath(window));
    }
    std::unique_ptr<platform::Timer> createTimer(Window& window, int intervalMs,
                                                 Handler onTick) override {
        return inner_.createTimer(underneath(window), intervalMs, std::move(onTick));
    }
    MessageResult messageBox(const std::string& text, const std::string& title,
                             MessageStyle style) override {
        return inner_.messageBox(text, title, style);
    }

protected:
    // A window made underneath, in the decorator's own window around it.
    template <class Decorated, class... Arguments>
    static Result<std::unique_ptr<Window>> wrapped(Result<std::unique_ptr<Window>> made,
                                                   Arguments&&... arguments) {
        if (!made) return std::unexpected(made.error());
        return std::make_unique<Decorated>(std::move(*made),
                                           std::forward<Arguments>(arguments)...);
    }

    platform::Ui& inner_;
};

class ForwardingSettings : public platform::SettingsStore {
public:
    [[gnu::always_inline]] explicit ForwardingSettings(platform::SettingsStore& inner)
        : inner_(inner) {}

    Result<std::string> get(const std::string& app, const std::string& section,
                            const std::string& key, const std::string& fallback) override {
        return inner_.get(app, section, key, fallback);
    }
    Status save(const std::string& app, const std::string& section, const std::string& key,
                const std::string& value) override {
        return inner_.save(app, section, key, value);
    }
    Status flush(const std::string& app) override { return inner_.flush(app); }

protected:
    platform::SettingsStore& inner_;
};

class ForwardingFiles : public platform::Files {
public:
    [[gnu::always_inline]] explicit ForwardingFiles(platform::Files& inner) : inner_(inner) {}

    Result<std::string> programFolder() override { return inner_.programFolder(); }
    Result<std::string> findFile(const std::string& path) override {
        return inner_.findFile(path);
    }
    Status createFolder(const std::string& path) override { return inner_.createFolder(path); }
    Result<Copied> copyFile(const std::string& from, const std::string& to) override {
        return inner_.copyFile(from, to);
    }
    bool sameFile(const std::string& a, const std::string& b) override {
        return inner_.sameFile(a, b);
    }
    Status deleteFile(const std::string& path) override { return inner_.deleteFile(path); }
    Result<std::unique_ptr<HeldFile>> holdForReading(const std::string& path) override {
        return inner_.holdForReading(path);
    }
    Result<bool> sameContents(const std::string& a, const std::string& b) override {
        return inner_.sameContents(a, b);
    }
    Result<ReadBack> readBack(const std::string& path, const Digest& expected) override {
        return inner_.readBack(path, expected);
    }
    Result<std::string> normalFolder(const std::string& path) override {
        return inner_.normalFolder(path);
    }
    Status clearReadOnly(const std::string& path) override { return inner_.clearReadOnly(path); }
    Result<std::uint64_t> fileSize(const std::string& path) override {
        return inner_.fileSize(path);
    }
    Result<bool> isNonEmptyFile(const std::string& path) override {
        return inner_.isNonEmptyFile(path);
    }
    platform::VirtualStoreFolders virtualStore() override { return inner_.virtualStore(); }

protected:
    platform::Files& inner_;
};

// With a ForwardingUi: the owner it is handed is one of that one's windows.
class ForwardingElevation : public platform::Elevation {
public:
    [[gnu::always_inline]] explicit ForwardingElevation(platform::Elevation& inner)
        : inner_(inner) {}

    Result<int> runElevated(const std::string& arguments, Window& owner) override {
        return inner_.runElevated(arguments, underneath(owner));
    }
    std::uint32_t processId() override { return inner_.processId(); }

protected:
    platform::Elevation& inner_;
};

}  // namespace launch::decorated
