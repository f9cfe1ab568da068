// Puts an obstacle in the way of the setup's saves, or takes it away again.
// KEY is a path under HKEY_CURRENT_USER.
//   registry_obstacle.exe deny KEY          KEY takes no new values; prints
//                                            "ready" and stays, since Wine keeps
//                                            an access list only while its
//                                            wineserver runs
//   registry_obstacle.exe allow KEY         KEY takes values again
//   registry_obstacle.exe link KEY TARGET   KEY becomes a link to TARGET, also
//                                            under HKEY_CURRENT_USER
//   registry_obstacle.exe unlink KEY        the link itself goes
// Exit code 0, or 1 with the system's error code printed.
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <string>

namespace {

using NtDeleteKeyFn = LONG(NTAPI*)(HANDLE);

int failed(const char* what, DWORD code) {
    std::printf("error %s %lu\n", what, code);
    return 1;
}

int ready() {
    std::printf("ready\n");
    std::fflush(stdout);
    return 0;
}

// \Registry\User\<the user's SID>, where HKEY_CURRENT_USER is.
std::wstring currentUserKey() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    BYTE buffer[256];
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    wchar_t* sid = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid);
    std::wstring key = std::wstring(L"\\Registry\\User\\") + (sid ? sid : L"");
    LocalFree(sid);
    return key;
}

int setAccess(const wchar_t* key, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return failed("sddl", GetLastError());
    HKEY opened = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, WRITE_DAC, nullptr,
                                     &opened, nullptr);
    if (status == ERROR_SUCCESS) {
        status = RegSetKeySecurity(opened, DACL_SECURITY_INFORMATION, descriptor);
        RegCloseKey(opened);
    }
    LocalFree(descriptor);
    return status == ERROR_SUCCESS ? ready() : failed("access", static_cast<DWORD>(status));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::wstring what = argv[1];
    const wchar_t* key = argv[2];
    if (what == L"deny") {
        // Everyone may do anything with the key but set a value in it.
        const int result = setAccess(key, L"D:(D;;0x2;;;WD)(A;;KA;;;WD)");
        if (result == 0) Sleep(INFINITE);
        return result;
    }
    if (what == L"allow") return setAccess(key, L"D:(A;;KA;;;WD)");
    if (what == L"link" && argc == 4) {
        HKEY link = nullptr;
        LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr,
                                         REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS, nullptr, &link,
                                         nullptr);
        if (status != ERROR_SUCCESS) return failed("create", static_cast<DWORD>(status));
        const std::wstring target = currentUserKey() + L"\\" + argv[3];
        status = RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK,
                                reinterpret_cast<const BYTE*>(target.c_str()),
                                static_cast<DWORD>(target.size() * sizeof(wchar_t)));
        RegCloseKey(link);
        return status == ERROR_SUCCESS ? ready() : failed("link", static_cast<DWORD>(status));
    }
    if (what == L"unlink") {
        HKEY link = nullptr;
        const LSTATUS status =
            RegOpenKeyExW(HKEY_CURRENT_USER, key, REG_OPTION_OPEN_LINK, DELETE, &link);
        if (status != ERROR_SUCCESS) return failed("open", static_cast<DWORD>(status));
        const auto deleteKey = reinterpret_cast<NtDeleteKeyFn>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
        const LONG deleted = deleteKey ? deleteKey(link) : -1;
        RegCloseKey(link);
        return deleted == 0 ? ready() : failed("delete", static_cast<DWORD>(deleted));
    }
    return 2;
}
