// Stands in for the game's main program, JIMORU.EXE, which the setup only
// looks for. Started by hand in the demo it shows which question sets the
// settings say are installed, so a person can see what the setup left behind.

#include <windows.h>

#include <string>

namespace {

std::wstring setting(const wchar_t* section, const wchar_t* name) {
    const std::wstring key =
        std::wstring(L"Software\\VB and VBA Program Settings\\JIMORU\\") + section;
    wchar_t value[256] = L"";
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS)
        return L"";
    return value;
}

}  // namespace

int main() {
    std::wstring text = L"ジモルガ（代わりの本体）\n\n";
    for (int grade = 1; grade <= 6; ++grade) {
        const std::wstring code = L"G" + std::to_wstring(grade);
        const bool installed = setting(L"SYSTEM", (code + L"SET").c_str()) == L"1";
        text += L"小" + std::wstring(1, L"一二三四五六"[grade - 1]) + L"用： ";
        text += installed ? L"インストール済み（レベル数 " +
                                setting((code + L"JMR").c_str(), L"LevelNum") + L"）"
                          : L"なし";
        text += L"\n";
    }
    MessageBoxW(nullptr, text.c_str(), L"ジモルガ", MB_OK | MB_ICONINFORMATION);
    return 0;
}
