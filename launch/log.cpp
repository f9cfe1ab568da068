/*
 * Turns text into single log lines and hands them to the file. Log::line does the work: it walks
 * the text, swaps what would break or reorder a line for visible marks, and appends the result.
 * failure() builds its sentence with joined() and goes through line() too, so subjects and error
 * texts are screened as well. oneLine() is for text with line breaks of its own, which line()
 * would show as pictures.
 */
#include "launch/log.h"

#include <utility>

namespace launch {

namespace {

// U+2400 + c for c below 0x20, U+2421 for DEL: three bytes of UTF-8 each.
void appendPicture(std::string& out, unsigned char c) {
    // A tab, 0x09, becomes U+2409 and goes out as E2 90 89.
    const unsigned code = c == 0x7F ? 0x2421u : 0x2400u + c;
    out += static_cast<char>(0xE0u | (code >> 12));
    out += static_cast<char>(0x80u | ((code >> 6) & 0x3Fu));
    out += static_cast<char>(0x80u | (code & 0x3Fu));
}

// The code point of a character among the C1 controls (U+0080-U+009F), the
// line and paragraph separators (U+2028, U+2029), the bidirectional
// embeddings and overrides (U+202A-U+202E) and isolates (U+2066-U+2069) that
// starts `text` at `at` in UTF-8, with its length; 0 for any other.
std::pair<unsigned, size_t> unsafeAt(const std::string& text, size_t at) {
    // Past the end it reads as 0, which matches none of the tests below, so a character cut off at
    // the end of the text is left as it is.
    const auto byte = [&](size_t i) {
        return at + i < text.size() ? static_cast<unsigned>(static_cast<unsigned char>(text[at + i]))
                                    : 0u;
    };
    if (byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return {byte(1), 2};
    // The last byte carries the low bits: E2 80 AE gives 0x2000 + 0xAE - 0x80 = 0x202E.
    if (byte(0) == 0xE2 && byte(1) == 0x80 && byte(2) >= 0xA8 && byte(2) <= 0xAE)
        return {0x2000u + byte(2) - 0x80u, 3};
    if (byte(0) == 0xE2 && byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9)
        return {0x2040u + byte(2) - 0x80u, 3};
    return {0, 0};
}

void appendNumber(std::string& out, unsigned code) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "[U+";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
    out += ']';
}

}  // namespace

void Log::line(const std::string& text) {
    if (!file_) return;
    std::string safe;
    safe.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7F) {
            appendPicture(safe, byte);
            ++at;
        } else if (const auto [code, length] = unsafeAt(text, at); length != 0) {
            appendNumber(safe, code);
            at += length;
        } else {
            // Other bytes go through one at a time, so the rest of the UTF-8 comes out unchanged.
            safe += text[at++];
        }
    }
    (void)file_->appendLine(safe);
}

void Log::failure(const std::string& what, const std::string& subject,
                  const platform::Error& error) {
    line(joined({what, "に失敗", subject.empty() ? "" : "：", subject, "（", error.description, "）"}));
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
    // `<=` lets the piece after the last line break be looked at; there `end` is the text's size
    // and `start` steps past it, which ends the loop.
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

}  // namespace launch
