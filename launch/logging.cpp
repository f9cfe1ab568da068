/*
 * Wraps the settings store and the files so that a run leaves a trace: a method calls the platform
 * underneath, writes the outcome to the log, and returns the platform's own result, so the caller
 * sees what it would see without a log. Failures go through Log::failure and successes through
 * Log::line, though some methods log just one of the two. copyFile also asks for the source's size
 * and the time, and shares logReadBack with readBack, so that both proofs read alike.
 */
#include "launch/logging.h"

#include "platform/decimal.h"

namespace launch::decorated {

namespace {

std::string settingName(const std::string& app, const std::string& section,
                        const std::string& key) {
    return joined({app, "\\", section, "\\", key});
}

}  // namespace

// A comma goes before a digit when the digits left, this one included, are a multiple of three: in
// 1234567 those at index 1 and 4, with 6 and 3 left.
std::string groupedDigits(std::uint64_t n) {
    const std::string digits = platform::decimal(n);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

Result<std::string> LoggingSettings::get(const std::string& app, const std::string& section,
                                         const std::string& key, const std::string& fallback) {
    // The fallback is passed down, so the line shows the value the caller gets and does not tell a
    // stored one from the fallback.
    auto value = inner_.get(app, section, key, fallback);
    if (value)
        log_.line(joined({"設定の読み取り：", settingName(app, section, key), " → ",
                          value->empty() ? std::string_view("（空）") : *value}));
    else
        log_.failure("設定の読み取り", settingName(app, section, key), value.error());
    return value;
}

Status LoggingSettings::save(const std::string& app, const std::string& section,
                             const std::string& key, const std::string& value) {
    const std::string what = joined({settingName(app, section, key), " = ", value});
    auto saved = inner_.save(app, section, key, value);
    if (saved)
        log_.line(joined({"設定の保存：", what}));
    else
        log_.failure("設定の保存", what, saved.error());
    return saved;
}

Status LoggingSettings::flush(const std::string& app) {
    auto flushed = inner_.flush(app);
    if (flushed)
        log_.line(joined({"設定をディスクに書き込みました：", app}));
    else
        log_.failure("設定のディスクへの書き込み", app, flushed.error());
    return flushed;
}

Result<std::string> LoggingFiles::programFolder() {
    auto folder = inner_.programFolder();
    // The folder itself is not logged, just a failure to find it.
    if (!folder) log_.failure("実行フォルダーの確認", "", folder.error());
    return folder;
}

Result<std::string> LoggingFiles::findFile(const std::string& path) {
    auto found = inner_.findFile(path);
    // An empty name is the answer for a missing file, not a failure, so there are three outcomes
    // to log.
    if (!found)
        log_.failure("ファイルの確認", path, found.error());
    else
        log_.line(found->empty() ? joined({"ファイルの確認：", path, " → 見つかりません"})
                                 : joined({"ファイルの確認：", path, " → あり（", *found, "）"}));
    return found;
}

Status LoggingFiles::createFolder(const std::string& path) {
    auto created = inner_.createFolder(path);
    if (created)
        log_.line(joined({"フォルダーの作成：", path}));
    else
        log_.failure("フォルダーの作成", path, created.error());
    return created;
}

Result<Copied> LoggingFiles::copyFile(const std::string& from, const std::string& to) {
    // The bytes copied, which are the source's: the target after the move is
    // what the file system says, and the proof that follows is what tells.
    const auto bytes = inner_.fileSize(from);
    // Read after the size has been asked for, so that the time is that of the copy alone.
    const std::int64_t start = clock_.milliseconds();
    auto copied = inner_.copyFile(from, to);
    // A copy takes less than the 49 days that fit.
    const auto took = static_cast<std::uint32_t>(clock_.milliseconds() - start);
    const std::string what = joined({from, " → ", to});
    // A failed copy has no proof to log, and `copied` then holds no value for the lines below to
    // read.
    if (!copied) {
        log_.failure("コピー", what, copied.error());
        return copied;
    }
    // The size is for the log alone: if it could not be had, the line shows "?" and the copy
    // counts all the same.
    log_.line(joined({"コピー：", what, "（", bytes ? groupedDigits(*bytes) : std::string("?"),
                      " バイト、", platform::decimal(took), " ミリ秒）"}));
    // Set when the copy has already read its target back; otherwise a proof gets its line from
    // readBack().
    if (copied->readBack) logReadBack(to, *copied->readBack);
    return copied;
}

// Only a yes is worth a line: it is why no copy and no deletion follow.
bool LoggingFiles::sameFile(const std::string& a, const std::string& b) {
    const bool same = inner_.sameFile(a, b);
    if (same) log_.line(joined({"コピー不要（同じファイル）：", a, " = ", b}));
    return same;
}

Status LoggingFiles::deleteFile(const std::string& path) {
    auto deleted = inner_.deleteFile(path);
    if (deleted)
        log_.line(joined({"削除：", path}));
    else
        log_.failure("削除", path, deleted.error());
    return deleted;
}

Result<bool> LoggingFiles::isNonEmptyFile(const std::string& path) {
    auto filled = inner_.isNonEmptyFile(path);
    if (!filled)
        log_.failure("ファイルの確認", path, filled.error());
    else
        log_.line(joined({"ファイルの確認：", path,
                          *filled ? " → あり（空でないファイル）"
                                  : " → なし（ないか、空か、ファイルでない）"}));
    return filled;
}

Result<std::unique_ptr<HeldFile>> LoggingFiles::holdForReading(const std::string& path) {
    auto held = inner_.holdForReading(path);
    if (!held) log_.failure("読み取り", path, held.error());
    return held;
}

Result<bool> LoggingFiles::sameContents(const std::string& a, const std::string& b) {
    auto same = inner_.sameContents(a, b);
    const std::string what = joined({a, " = ", b});
    // Differing contents are an answer, not a failure: the line says so and the caller gets false.
    if (!same)
        log_.failure("照合", what, same.error());
    else
        log_.line(joined({*same ? "照合（同じ内容）：" : "照合（内容が違う）：", what}));
    return same;
}

Result<ReadBack> LoggingFiles::readBack(const std::string& path, const Digest& expected) {
    auto back = inner_.readBack(path, expected);
    // A mismatch is no error here either: it comes back as a value with `same` false, and
    // logReadBack words it.
    if (!back) {
        log_.failure("照合", path, back.error());
        return back;
    }
    logReadBack(path, *back);
    return back;
}

// Read through the cache, the proof is weaker: the line says so, and why.
void LoggingFiles::logReadBack(const std::string& path, const ReadBack& back) {
    // Empty when the bytes were read past the cache; otherwise the reason they were not, which
    // goes after the colon.
    const std::string& why = back.cachedBecause;
    log_.line(joined({"照合（", back.same ? "同じ内容、" : "内容が違う、",
                      why.empty() ? "キャッシュを通さずに読み取り" : "キャッシュ経由で読み取り：", why,
                      "）：", path}));
}

Status LoggingFiles::clearReadOnly(const std::string& path) {
    auto cleared = inner_.clearReadOnly(path);
    // Success leaves no line: the status does not tell whether there was a flag to clear.
    if (!cleared) log_.failure("読み取り専用の解除", path, cleared.error());
    return cleared;
}

}  // namespace launch::decorated
