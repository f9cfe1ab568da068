// The settings store and the files of a logged run: every call goes to the
// platform underneath, and the log gets a line for each, with what was read,
// found, copied, saved or deleted, or the system's error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "launch/forwarding.h"
#include "launch/log.h"

namespace launch::decorated {

class LoggingSettings final : public ForwardingSettings {
public:
    LoggingSettings(platform::SettingsStore& inner, Log& log)
        : ForwardingSettings(inner), log_(log) {}

    Result<std::string> get(const std::string& app, const std::string& section,
                            const std::string& key, const std::string& fallback) override;
    Status save(const std::string& app, const std::string& section, const std::string& key,
                const std::string& value) override;
    Status flush(const std::string& app) override;

private:
    Log& log_;
};

// The questions that change nothing and decide nothing (normalFolder,
// fileSize, virtualStore) pass unlogged.
class LoggingFiles final : public ForwardingFiles {
public:
    // `clock` times the copies.
    LoggingFiles(platform::Files& inner, Log& log, platform::Clock& clock)
        : ForwardingFiles(inner), log_(log), clock_(clock) {}

    Result<std::string> programFolder() override;
    Result<std::string> findFile(const std::string& path) override;
    Status createFolder(const std::string& path) override;
    Result<Copied> copyFile(const std::string& from, const std::string& to) override;
    bool sameFile(const std::string& a, const std::string& b) override;
    Status deleteFile(const std::string& path) override;
    Result<std::unique_ptr<HeldFile>> holdForReading(const std::string& path) override;
    Result<bool> sameContents(const std::string& a, const std::string& b) override;
    Result<ReadBack> readBack(const std::string& path, const Digest& expected) override;
    Status clearReadOnly(const std::string& path) override;
    Result<bool> isNonEmptyFile(const std::string& path) override;

private:
    void logReadBack(const std::string& path, const ReadBack& back);

    Log& log_;
    platform::Clock& clock_;
};

// 1234567 -> "1,234,567"
std::string groupedDigits(std::uint64_t n);

}  // namespace launch::decorated
