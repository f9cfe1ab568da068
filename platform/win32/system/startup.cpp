#include "platform/win32/system/startup.h"

namespace platform::win32 {

namespace {

// Not in the headers for Vista; Vista and 7 have it only with KB2533623.
constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

}  // namespace

void restrictDllSearchToSystem() {
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "SetDefaultDllDirectories")));
    if (setDefault && setDefault(kSearchSystem32)) return;
    // Without it, at least the current folder leaves the search; the exe's own
    // folder stays in it.
    SetDllDirectoryW(L"");
}

namespace {

// One name for every edition: they share the game's settings, LastUse above all.
constexpr wchar_t kMutexName[] = L"Local\\JIMORU.SETUP.{5C2E8B1A-7F3D-4E61-9A0B-6D4C3E2F1A97}";

}  // namespace

std::optional<SingleInstance> SingleInstance::claim() {
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, kMutexName));
    const DWORD code = GetLastError();
    if (mutex && code == ERROR_ALREADY_EXISTS) return std::nullopt;
    // Another user's setup in this session holds it where we may not open it.
    if (!mutex && code == ERROR_ACCESS_DENIED) return std::nullopt;
    // Any other failure says nothing about a second setup; this one goes on.
    return SingleInstance(std::move(mutex));
}

}  // namespace platform::win32

namespace platform::win32 {

bool screenVisible() {
    const HWINSTA station = GetProcessWindowStation();
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    if (!station || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed))
        return true;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace platform::win32
