// One REG_SZ value per key, one registry key per section.
#include "platform/win32/settings_store.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "platform/win32/system_error.h"
#include "platform/win32/text.h"
#include "platform/win32/unique_handle.h"

namespace platform::win32 {

namespace {

using UniqueKey = Unique<HKEY, &RegCloseKey>;

std::wstring sectionKey(const std::string& app, const std::string& section) {
    return L"Software\\VB and VBA Program Settings\\" + toWide(app) + L"\\" + toWide(section);
}

std::unexpected<Error> failure(LSTATUS status) {
    return std::unexpected(systemError(static_cast<DWORD>(status)));
}

}  // namespace

Result<std::string> Win32SettingsStore::get(const std::string& app, const std::string& section,
                                            const std::string& key, const std::string& fallback) {
    HKEY raw = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, sectionKey(app, section).c_str(), 0,
                                   KEY_QUERY_VALUE, &raw);
    if (status == ERROR_FILE_NOT_FOUND) return fallback;
    if (status != ERROR_SUCCESS) return failure(status);
    const UniqueKey opened(raw);

    const std::wstring name = toWide(key);
    // Room for one more character than asked for: the stored bytes need not
    // end with a NUL, nor even be a whole number of characters.
    std::vector<wchar_t> buffer(64);
    for (;;) {
        DWORD type = 0;
        DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
        status = RegQueryValueExW(opened.get(), name.c_str(), nullptr, &type,
                                  reinterpret_cast<BYTE*>(buffer.data()), &bytes);
        if (status == ERROR_MORE_DATA) {
            buffer.assign(bytes / sizeof(wchar_t) + 2, L'\0');
            continue;
        }
        if (status == ERROR_FILE_NOT_FOUND) return fallback;
        if (status != ERROR_SUCCESS) return failure(status);
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            return std::unexpected(systemError(ERROR_INVALID_DATA));
        const size_t stored = bytes / sizeof(wchar_t);  // a dangling half is dropped
        buffer.resize(stored + 1);
        buffer[stored] = L'\0';
        return toUtf8(std::wstring_view(buffer.data(), std::wcslen(buffer.data())));
    }
}

Status Win32SettingsStore::save(const std::string& app, const std::string& section,
                                const std::string& key, const std::string& value) {
    HKEY raw = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, sectionKey(app, section).c_str(), 0,
                                     nullptr, 0, KEY_SET_VALUE, nullptr, &raw, nullptr);
    if (status != ERROR_SUCCESS) return failure(status);
    const UniqueKey opened(raw);

    const std::wstring text = toWide(value);
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    status = RegSetValueExW(opened.get(), toWide(key).c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(text.c_str()), bytes);
    if (status != ERROR_SUCCESS) return failure(status);
    return {};
}

}  // namespace platform::win32
