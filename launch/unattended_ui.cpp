#include "launch/unattended_ui.h"

#include <utility>

#include "platform/decimal.h"

namespace platform::unattended {

namespace {

const char* answered(MessageResult result) {
    switch (result) {
        case MessageResult::Ok:
            return "OK が押されました";
        case MessageResult::Cancel:
            return "キャンセルが押されました";
        default:
            return "閉じられました";
    }
}

void logAnswer(Log& log, bool silent, const std::string& text, const std::string& title,
               MessageResult result) {
    log.line(joined({"メッセージ「", title, "」（", silent ? "/S のため表示せず OK 扱い" : answered(result),
                     "）：", oneLine(text)}));
}

// The line is put together once, whatever shows the box.
template <class Show>
MessageResult report(Log& log, bool silent, const std::string& text, const std::string& title,
                     Show show) {
    const MessageResult result = silent ? MessageResult::Ok : show();
    logAnswer(log, silent, text, title, result);
    return result;
}

class UnattendedWindow final : public Window {
public:
    UnattendedWindow(std::unique_ptr<Window> inner, bool silent, Log& log)
        : inner_(std::move(inner)), silent_(silent), log_(log) {}

    Window& inner() { return *inner_; }

    int clientWidth() const override { return inner_->clientWidth(); }
    void setCaption(const std::string& caption) override { inner_->setCaption(caption); }
    void setOuterSize(TwipsSize size) override { inner_->setOuterSize(size); }
    float outerWidth() const override { return inner_->outerWidth(); }
    float outerHeight() const override { return inner_->outerHeight(); }
    void setOuterPosition(TwipsPosition position) override { inner_->setOuterPosition(position); }
    void setMousePointer(MousePointer pointer) override { inner_->setMousePointer(pointer); }
    void repaint() override { inner_->repaint(); }
    void showModeless() override {
        if (!silent_) inner_->showModeless();
    }
    void showModal() override {
        if (silent_)
            log_.line("進行状況の表示：/S のため省略");
        else
            inner_->showModal();
    }
    void unload() override { inner_->unload(); }
    void exitOnSessionEnd(int exitCode, Handler lastWords) override {
        inner_->exitOnSessionEnd(exitCode, std::move(lastWords));
    }
    bool quitRequested() const override { return inner_->quitRequested(); }
    std::unique_ptr<ShutdownBlock> holdShutdown(const std::string& reason) override {
        return inner_->holdShutdown(reason);
    }
    MessageResult messageBox(const std::string& text, const std::string& title,
                             MessageStyle style) override {
        return report(log_, silent_, text, title,
                      [&] { return inner_->messageBox(text, title, style); });
    }

private:
    std::unique_ptr<Window> inner_;
    const bool silent_;
    Log& log_;
};

// Every Window the sequence holds was made here. A static cast, since a failed
// dynamic one would bring the library's exception machinery into the exe.
Window& inner(Window& window) { return static_cast<UnattendedWindow&>(window).inner(); }

}  // namespace

Result<std::unique_ptr<Window>> UnattendedUi::createTitleWindow(Colour back, Handler onActivate) {
    auto made = inner_.createTitleWindow(back, std::move(onActivate));
    if (!made) {
        log_.failure("タイトル画面の作成", "", made.error());
        return std::unexpected(made.error());
    }
    return std::make_unique<UnattendedWindow>(std::move(*made), silent_, log_);
}

Result<std::unique_ptr<Window>> UnattendedUi::createProgressWindow(Window& owner) {
    auto made = inner_.createProgressWindow(inner(owner));
    if (!made) {
        log_.failure("進行状況画面の作成", "", made.error());
        return std::unexpected(made.error());
    }
    return std::make_unique<UnattendedWindow>(std::move(*made), silent_, log_);
}

std::unique_ptr<Label> UnattendedUi::createLabel(Window& window, const FontSpec& font,
                                                 Colour text) {
    return inner_.createLabel(inner(window), font, text);
}

Result<std::unique_ptr<DrawingBox>> UnattendedUi::createDrawingBox(Window& window) {
    auto made = inner_.createDrawingBox(inner(window));
    if (!made) log_.failure("進行状況画面の作成", "", made.error());
    return made;
}

std::unique_ptr<Timer> UnattendedUi::createTimer(Window& window, int intervalMs, Handler onTick) {
    return inner_.createTimer(inner(window), intervalMs, std::move(onTick));
}

MessageResult UnattendedUi::messageBox(const std::string& text, const std::string& title,
                                       MessageStyle style) {
    return report(log_, silent_, text, title,
                  [&] { return inner_.messageBox(text, title, style); });
}

Result<int> UnattendedElevation::runElevated(const std::string& arguments) {
    if (silent_) {
        log_.line("ジモルガのフォルダーに書き込むには管理者権限が必要です。/S のため確認画面を出さず、"
                  "何も変更せずに終了します。このスクリプトを管理者として実行してください"
                  "（docs/protected-folder.md 参照）");
        return std::unexpected(Error{kElevationNotAsked, 0, "/S のため管理者権限を求めません"});
    }
    log_.line(joined({"管理者権限での実行：", arguments}));
    auto ended = inner_.runElevated(arguments);
    if (ended)
        log_.line(joined({"管理者権限での実行の終了コード：", platform::decimal(*ended)}));
    else
        log_.failure("管理者権限での実行", arguments, ended.error());
    return ended;
}

}  // namespace platform::unattended
