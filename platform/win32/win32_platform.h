// Everything the setup takes from Windows, gathered into one Platform.
#pragma once

#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/files.h"
#include "platform/win32/screen.h"
#include "platform/win32/settings_store.h"
#include "platform/win32/ui.h"

namespace platform::win32 {

class Win32Platform {
public:
    // `program`: the exe's name without its extension, G6SETUP say, which its
    // window classes carry.
    Win32Platform(HINSTANCE instance, const std::wstring& program) : ui_(instance, program) {}
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    Platform& platform() { return platform_; }

private:
    Win32Ui ui_;
    Win32Screen screen_{PixelScale::screen()};
    Win32Screen screenAt96Dpi_{PixelScale::designedAt96Dpi()};
    Win32SettingsStore settings_;
    Win32Files files_;
    Platform platform_{ui_, screen_, screenAt96Dpi_, settings_, files_};
};

}  // namespace platform::win32
