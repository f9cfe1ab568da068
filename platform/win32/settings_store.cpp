// One REG_SZ value per key, one registry key per section.
#include "platform/win32/settings_store.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "platform/win32/system_error.h"
#include "platform/win32/text.h"
#include "platform/win32/handles.h"

namespace platform::win32 {

namespace {

std::wstring sectionKey(const std::string& app, const std::string& section) {
    return L"Software\\VB and VBA Program Settings\\" + toWide(app) + L"\\" + toWide(section);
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
        if (status != ERROR_SUCCESS) return failure(static_cast<DWORD>(status));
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

}  // namespace platform::win32
