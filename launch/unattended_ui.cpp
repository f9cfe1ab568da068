/*
 * Keeps a run going with no one at the screen and logs what a user would have been told.
 * UnattendedUi has its windows made by the platform underneath and wraps them in UnattendedWindow;
 * boxes from either pass through report(), which answers OK when silent or else shows the box, and
 * logs the text with the answer. Elevation follows the same kind of flag and, when silent, is
 * turned down before anything is started. The flags are fixed at construction, so they cannot
 * change in the middle of a run.
 */
#include "launch/unattended_ui.h"

#include <utility>

#include "platform/decimal.h"

namespace launch::decorated {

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
    // When silent, `show` is not called at all. Otherwise it returns once the box is closed, so
    // the line is written after the answer.
    const MessageResult result = silent ? MessageResult::Ok : show();
    logAnswer(log, silent, text, title, result);
    return result;
}

class UnattendedWindow final : public ForwardingWindow {
public:
    UnattendedWindow(std::unique_ptr<Window> inner, bool silent, Log& log)
        : ForwardingWindow(std::move(inner)), silent_(silent), log_(log) {}

    void showModeless() override {
        // The inner window is not called, so whatever its showing sets off, such as the activation
        // handler of the fake's window, does not happen either.
        if (!silent_) ForwardingWindow::showModeless();
    }
    void showModal() override {
        if (silent_)
            log_.line("進行状況の表示：/S のため省略");
        else
            ForwardingWindow::showModal();
    }
    MessageResult messageBox(const std::string& text, const std::string& title,
                             MessageStyle style) override {
        return report(log_, silent_, text, title,
                      [&] { return ForwardingWindow::messageBox(text, title, style); });
    }

private:
    const bool silent_;
    Log& log_;
};

}  // namespace

Result<std::unique_ptr<Window>> UnattendedUi::createTitleWindow(Colour back, Handler onActivate) {
    auto made = inner_.createTitleWindow(back, std::move(onActivate));
    // Logged here because `made` is moved from in the next statement.
    if (!made) log_.failure("タイトル画面の作成", "", made.error());
    return wrapped<UnattendedWindow>(std::move(made), silent_, log_);
}

Result<std::unique_ptr<Window>> UnattendedUi::createProgressWindow(Window& owner) {
    // The owner may be the wrapper that createTitleWindow returned, while a platform works with
    // its own window type (the fake casts to FakeWindow&), so the owner goes through underneath()
    // first.
    auto made = inner_.createProgressWindow(underneath(owner));
    if (!made) log_.failure("進行状況画面の作成", "", made.error());
    return wrapped<UnattendedWindow>(std::move(made), silent_, log_);
}

Result<std::unique_ptr<platform::DrawingBox>> UnattendedUi::createDrawingBox(Window& window) {
    // Made even when silent, so the caller can draw without a branch of its own.
    auto made = ForwardingUi::createDrawingBox(window);
    if (!made) log_.failure("進行状況画面の作成", "", made.error());
    return made;
}

MessageResult UnattendedUi::messageBox(const std::string& text, const std::string& title,
                                       MessageStyle style) {
    return report(log_, silent_, text, title,
                  [&] { return ForwardingUi::messageBox(text, title, style); });
}

Result<int> UnattendedElevation::runElevated(const std::string& arguments, Window& owner) {
    if (silent_) {
        log_.line("ジモルガのフォルダーに書き込むには管理者権限が必要です。/S のため確認画面を出さず、"
                  "何も変更せずに終了します。このスクリプトを管理者として実行してください"
                  "（docs/protected-folder.md 参照）");
        // The second field, the system's code, is 0, as no system call has failed.
        return std::unexpected(
            Error{platform::kElevationNotAsked, 0, "/S のため管理者権限を求めません"});
    }
    log_.line(joined({"管理者権限での実行：", arguments}));
    auto ended = ForwardingElevation::runElevated(arguments, owner);
    // Any exit code counts as an ending here, even one that reports a failure; the caller has to
    // look at the number.
    if (ended)
        log_.line(joined({"管理者権限での実行の終了コード：", platform::decimal(*ended)}));
    else
        log_.failure("管理者権限での実行", arguments, ended.error());
    return ended;
}

}  // namespace launch::decorated
