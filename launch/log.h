// The log of one run: a line per step, appended to the file the user named.
// The decorators around the platform write to it, and the notes of the
// sequence go into it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace launch {

class Log final : public platform::Notes {
public:
    // Without a file, lines go nowhere.
    explicit Log(platform::LogFile* file = nullptr) : file_(file) {}

    // Control characters, which text read from outside may hold, are shown
    // as their pictures (U+2400...), and the other characters that break a
    // line or turn the text around on the screen (C1 controls, the line and
    // paragraph separators, the bidirectional overrides and isolates) as
    // their numbers ("[U+202E]"), so that every step stays one line, reads
    // as written, and nothing read can pass for a line of its own. A line
    // that cannot be written is lost; the setup goes on.
    void line(const std::string& text);
    // "<what>に失敗：<subject>（<the system's error>）", without "：" where there
    // is no subject.
    void failure(const std::string& what, const std::string& subject,
                 const platform::Error& error);
    void note(const std::string& text) override { line(text); }

private:
    platform::LogFile* file_;
};

// The parts end to end. One call for a whole line: every std::string + is
// code of its own in the exe.
std::string joined(std::initializer_list<std::string_view> parts);

// A message box's text on one line: its lines trimmed, the empty ones dropped,
// the rest joined with an ideographic space.
std::string oneLine(const std::string& text);

}  // namespace launch
