// The settings shared with the game, where the game's own runtime keeps them:
// HKEY_CURRENT_USER\Software\VB and VBA Program Settings\<app>\<section>.
#pragma once

#include "platform/platform.h"

namespace platform::win32 {

class Win32SettingsStore final : public SettingsStore {
public:
    Result<std::string> get(const std::string& app, const std::string& section,
                            const std::string& key, const std::string& fallback) override;
    Status save(const std::string& app, const std::string& section, const std::string& key,
                const std::string& value) override;
    Status flush(const std::string& app) override;
};

}  // namespace platform::win32
