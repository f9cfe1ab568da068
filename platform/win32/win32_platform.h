// Everything the setup takes from Windows, gathered into one Platform.
#pragma once

#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/files.h"
#include "platform/win32/process.h"
#include "platform/win32/screen.h"
#include "platform/win32/settings_store.h"
#include "platform/win32/ui.h"

namespace platform::win32 {

class Win32Platform {
public:
    explicit Win32Platform(HINSTANCE instance) : ui_(instance) {}
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    Platform& platform() { return platform_; }

private:
    Win32Ui ui_;
    Win32Screen screen_;
    Win32SettingsStore settings_;
    Win32Files files_;
    Win32Process process_;
    Platform platform_{ui_, screen_, settings_, files_, process_};
};

}  // namespace platform::win32
