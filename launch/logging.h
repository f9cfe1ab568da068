// The settings store and the files of a logged run: every call goes to the
// platform underneath, and the log gets a line for each, with what was read,
// found, copied, saved or deleted, or the system's error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "launch/log.h"

namespace platform::unattended {

class LoggingSettings final : public SettingsStore {
public:
    LoggingSettings(SettingsStore& inner, Log& log) : inner_(inner), log_(log) {}

    Result<std::string> get(const std::string& app, const std::string& section,
                            const std::string& key, const std::string& fallback) override;
    Status save(const std::string& app, const std::string& section, const std::string& key,
                const std::string& value) override;
    Status flush(const std::string& app) override;

private:
    SettingsStore& inner_;
    Log& log_;
};

class LoggingFiles final : public Files {
public:
    // `clock` times the copies.
    LoggingFiles(Files& inner, Log& log, Clock& clock) : inner_(inner), log_(log), clock_(clock) {}

    Result<std::string> programFolder() override;
    Result<std::string> findFile(const std::string& path) override;
    Status createFolder(const std::string& path) override;
    Result<Digest> copyFile(const std::string& from, const std::string& to) override;
    bool sameFile(const std::string& a, const std::string& b) override;
    Status deleteFile(const std::string& path) override;
    Result<std::unique_ptr<HeldFile>> holdForReading(const std::string& path) override;
    Result<bool> sameContents(const std::string& a, const std::string& b) override;
    Result<ReadBack> readBack(const std::string& path, const Digest& expected) override;
    Result<std::string> normalFolder(const std::string& path) override {
        return inner_.normalFolder(path);
    }
    Status clearReadOnly(const std::string& path) override;
    Result<std::uint64_t> fileSize(const std::string& path) override {
        return inner_.fileSize(path);
    }
    Result<bool> isNonEmptyFile(const std::string& path) override;
    VirtualStoreFolders virtualStore() override { return inner_.virtualStore(); }

private:
    Files& inner_;
    Log& log_;
    Clock& clock_;
};

// 1234567 -> "1,234,567"
std::string groupedDigits(std::uint64_t n);

}  // namespace platform::unattended
