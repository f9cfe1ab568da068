// How a window answers the end of the session, a logoff or a shutdown: at
// once with an exit code before any hold, refused while a hold lasts, and
// left to the system otherwise.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace platform::win32 {

class SessionEnd {
public:
    SessionEnd() = default;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;
    ~SessionEnd();  // a block still held no longer refers to it

    void exitWith(int exitCode, Handler lastWords) {
        exitCode_ = exitCode;
        lastWords_ = std::move(lastWords);
        armed_ = true;
    }
    // One hold at a time: a new one takes over from the one before. Also gives
    // up the exit code for good, for the file work begins.
    std::unique_ptr<ShutdownBlock> hold(HWND window, const std::string& reason);

    // WM_QUERYENDSESSION's answer.
    bool mayEnd() const { return held_ == nullptr; }
    // WM_ENDSESSION with TRUE.
    void onEnded() const;
    // The window is gone, and with it any reason the system was given.
    void onDestroyed() { window_ = nullptr; }

private:
    class Block;
    void release();

    HWND window_ = nullptr;
    Block* held_ = nullptr;
    int exitCode_ = 0;
    Handler lastWords_;
    bool armed_ = false;
};

}  // namespace platform::win32
