// Everything the setup takes from Windows, gathered into one Platform.
#pragma once

#include <windows.h>

#include <string>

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
    // The edition's prefixes: of the window classes, G6SETUP say, and of the
    // copies' temporary files, ~g6copy~.
    Win32Platform(HINSTANCE instance, const std::string& windowClassPrefix,
                  const std::string& tempFilePrefix)
        : ui_(instance, toWide(windowClassPrefix)), files_(toWide(tempFilePrefix)) {}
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
    NoNotes notes_;  // a log, where there is one, is the launch's
    Platform platform_{ui_, screen_, screenAt96Dpi_, settings_, files_, elevation_, notes_};
};

}  // namespace platform::win32
