/*
 * Turns messages and failures into single log lines: texts are joined or flattened to one line,
 * and control characters become visible symbols before the line reaches the file. Without an open
 * file nothing is written, and a failed append is ignored.
 */
#include "platform/unattended/log.h"

namespace platform::unattended {

namespace {

// U+2400 + c for c below 0x20, U+2421 for DEL: three bytes of UTF-8 each.
void appendPicture(std::string& out, unsigned char c) {
    // Tab, 0x09, becomes U+2409, written as E2 90 89.
    const unsigned code = c == 0x7F ? 0x2421u : 0x2400u + c;
    out += static_cast<char>(0xE0u | (code >> 12));
    out += static_cast<char>(0x80u | ((code >> 6) & 0x3Fu));
    out += static_cast<char>(0x80u | (code & 0x3Fu));
}

}  // namespace

void Log::line(const std::string& text) {
    if (!file_) return;
    std::string safe;
    safe.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass as control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            appendPicture(safe, byte);
        else
            safe += c;
    }
    (void)file_->appendLine(safe);
}

void Log::failure(const std::string& what, const std::string& subject, const Error& error) {
    line(joined({what, "に失敗", subject.empty() ? "" : "：", subject, "（", error.description, "）"}));
    // Kept even when no file is open and line() wrote nothing.
    lastFailure_ = error;
}

std::string joined(std::initializer_list<std::string_view> parts) {
    size_t size = 0;
    for (const std::string_view part : parts) size += part.size();
    std::string text;
    text.reserve(size);
    for (const std::string_view part : parts) text += part;
    return text;
}

std::string oneLine(const std::string& text) {
    std::string joined;
    size_t start = 0;
    // The last piece sets start to size + 1, which ends the loop; an empty text yields "".
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t first = start, last = end;
        while (first < last && text[first] == ' ') ++first;
        while (last > first && text[last - 1] == ' ') --last;
        if (first < last) {
            if (!joined.empty()) joined += "　";
            joined.append(text, first, last - first);
        }
        start = end + 1;
    }
    return joined;
}

}  // namespace platform::unattended
