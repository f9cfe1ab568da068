// Runs a program in a window station of its own that no one sees, as a
// service or a deployment engine runs installers, and reports its end:
//   run_unseen.exe COMMAND LINE...
// Prints "exited CODE", or "timeout" after two minutes (the program killed).
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    std::wstring commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += L' ';
        const std::wstring argument = argv[i];
        commandLine += i == 1 || argument.find(L' ') != std::wstring::npos
                           ? L"\"" + argument + L"\""
                           : argument;
    }
    const HWINSTA own = GetProcessWindowStation();
    const HWINSTA unseen = CreateWindowStationW(L"jimoru-unseen", 0, WINSTA_ALL_ACCESS, nullptr);
    if (!unseen || !SetProcessWindowStation(unseen)) return 3;
    const HDESK desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    SetProcessWindowStation(own);
    if (!desktop) return 4;

    wchar_t where[] = L"jimoru-unseen\\Default";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.lpDesktop = where;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        std::printf("error %lu\n", GetLastError());
        return 1;
    }
    CloseHandle(started.hThread);
    if (WaitForSingleObject(started.hProcess, 120000) != WAIT_OBJECT_0) {
        TerminateProcess(started.hProcess, 1);
        std::printf("timeout\n");
        return 0;
    }
    DWORD code = 0;
    GetExitCodeProcess(started.hProcess, &code);
    std::printf("exited %lu\n", code);
    return 0;
}
