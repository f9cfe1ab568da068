// Everything the setup takes from Windows, gathered into one Platform.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/win32/files/files.h"
#include "platform/win32/settings_store.h"
#include "platform/win32/system/elevation.h"
#include "platform/win32/system/text.h"
#include "platform/win32/ui/density.h"
#include "platform/win32/ui/ui.h"

namespace platform::win32 {

class Win32Platform {
public:
    // `setCode`, G6 say: the window classes carry the exe's name, G6SETUP, and
    // the copies' temporary files the set code.
    Win32Platform(HINSTANCE instance, std::string_view setCode)
        : ui_(instance, toWide(std::string(setCode) + "SETUP")), files_(setCode) {}
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    Platform& platform() { return platform_; }

private:
    Win32Ui ui_;
    Win32Screen screen_{PixelScale::screen()};
    Win32Screen screenAt96Dpi_{PixelScale::designedAt96Dpi()};
    Win32SettingsStore settings_;
    Win32Files files_;
    Win32Elevation elevation_;
    Platform platform_{ui_, screen_, screenAt96Dpi_, settings_, files_, elevation_};
};

}  // namespace platform::win32
