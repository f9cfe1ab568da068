// One REG_SZ value per key, one registry key per section.
#include "platform/win32/settings_store.h"

#include <windows.h>

#include <cstdint>

#include "platform/win32/handles.h"
#include "platform/win32/system/errors.h"
#include "platform/win32/system/growing_buffer.h"
#include "platform/win32/system/text.h"

namespace platform::win32 {

namespace {

std::wstring appKey(const std::string& app) {
    return L"Software\\VB and VBA Program Settings\\" + toWide(app);
}

std::wstring sectionKey(const std::string& app, const std::string& section) {
    return appKey(app) + L"\\" + toWide(section);
}

}  // namespace

Result<std::string> Win32SettingsStore::get(const std::string& app, const std::string& section,
                                            const std::string& key, const std::string& fallback) {
    UniqueKey opened;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, sectionKey(app, section).c_str(), 0,
                                   KEY_QUERY_VALUE, opened.put());
    if (status == ERROR_FILE_NOT_FOUND) return fallback;
    if (status != ERROR_SUCCESS) return failure(static_cast<DWORD>(status));

    const std::wstring name = toWide(key);
    DWORD type = 0;
    // Room for one more character than asked for: the stored bytes need not
    // end with a NUL, nor even be a whole number of characters.
    auto stored = fillGrowing(std::wstring(64, L'\0'), [&](std::wstring& buffer) {
        DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
        const LSTATUS queried = RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type,
                                                 reinterpret_cast<BYTE*>(buffer.data()), &bytes);
        if (queried == ERROR_MORE_DATA)
            return BufferFill{ERROR_MORE_DATA, bytes / sizeof(wchar_t) + 2};
        // A dangling half character is dropped.
        return BufferFill{static_cast<DWORD>(queried), bytes / sizeof(wchar_t)};
    }, SIZE_MAX);  // the store says the size it needs: no bound of a path's
    if (!stored && stored.error() == ERROR_FILE_NOT_FOUND) return fallback;
    if (!stored) return failure(stored.error());
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return std::unexpected(systemError(ERROR_INVALID_DATA));
    // Up to the first NUL, as the game reads it.
    return toUtf8(std::wstring_view(stored->c_str()));
}

Status Win32SettingsStore::save(const std::string& app, const std::string& section,
                                const std::string& key, const std::string& value) {
    UniqueKey opened;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, sectionKey(app, section).c_str(), 0,
                                     nullptr, 0, KEY_SET_VALUE, nullptr, opened.put(), nullptr);
    if (status != ERROR_SUCCESS) return failure(static_cast<DWORD>(status));

    const std::wstring text = toWide(value);
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    status = RegSetValueExW(opened.get(), toWide(key).c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(text.c_str()), bytes);
    if (status != ERROR_SUCCESS) return failure(static_cast<DWORD>(status));
    return {};
}

// Writes the whole hive, the user's every setting, as the system can only do.
// Wine accepts it and writes nothing: its wineserver saves the registry to
// its files on a schedule of its own and when it ends.
Status Win32SettingsStore::flush(const std::string& app) {
    UniqueKey opened;
    LSTATUS status =
        RegOpenKeyExW(HKEY_CURRENT_USER, appKey(app).c_str(), 0, KEY_QUERY_VALUE, opened.put());
    if (status == ERROR_SUCCESS) status = RegFlushKey(opened.get());
    if (status != ERROR_SUCCESS) return failure(static_cast<DWORD>(status));
    return {};
}

}  // namespace platform::win32
