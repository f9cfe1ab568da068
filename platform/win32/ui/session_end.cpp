#include "platform/win32/ui/session_end.h"

#include "platform/win32/system/process_end.h"
#include "platform/win32/system/text.h"

namespace platform::win32 {

class SessionEnd::Block final : public ShutdownBlock {
public:
    explicit Block(SessionEnd* session) : session_(session) {}
    ~Block() override {
        if (session_) session_->release();
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    void detach() { session_ = nullptr; }

private:
    SessionEnd* session_;
};

SessionEnd::~SessionEnd() {
    if (held_) held_->detach();
}

std::unique_ptr<ShutdownBlock> SessionEnd::hold(HWND window, const std::string& reason) {
    armed_ = false;
    if (held_) held_->detach();
    window_ = window;
    // What Windows shows beside the program on the screen that asks whether to
    // end it; the refusal itself is WM_QUERYENDSESSION's answer.
    if (window_) ShutdownBlockReasonCreate(window_, toWide(reason).c_str());
    auto block = std::make_unique<Block>(this);
    held_ = block.get();
    return block;
}

void SessionEnd::release() {
    held_ = nullptr;
    if (window_) ShutdownBlockReasonDestroy(window_);
}

void SessionEnd::onEnded() const {
    // Nothing has been touched yet, and the system would end the process as
    // soon as the message has been answered anyway.
    if (!armed_) return;
    if (lastWords_) lastWords_();
    exitProcess(static_cast<UINT>(exitCode_));
}

}  // namespace platform::win32
