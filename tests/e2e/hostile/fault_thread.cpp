// Starts a thread in a running program that faults at once, as a bug in any
// thread of it would:
//   fault_thread.exe NAME.EXE [FOLDER]
// With FOLDER, first waits (up to two minutes) for a temporary file (*.tmp)
// to show there: a copy under way. Ends with 0 once the thread is started,
// 1 where no such program runs or it refuses the thread.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>

namespace {

DWORD processNamed(const wchar_t* name) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry))
        if (lstrcmpiW(entry.szExeFile, name) == 0) found = entry.th32ProcessID;
    CloseHandle(snapshot);
    return found;
}

bool temporaryFileIn(const wchar_t* folder) {
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW((std::wstring(folder) + L"\\*.tmp").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && argc != 3) return 2;
    if (argc == 3) {
        std::printf("waiting\n");
        std::fflush(stdout);
        const DWORD start = GetTickCount();
        while (!temporaryFileIn(argv[2]) && GetTickCount() - start < 120000) Sleep(1);
    }
    const DWORD id = processNamed(argv[1]);
    const HANDLE process = id ? OpenProcess(PROCESS_ALL_ACCESS, FALSE, id) : nullptr;
    // An address no program has code at: the thread's first instruction faults.
    const auto nowhere = reinterpret_cast<LPTHREAD_START_ROUTINE>(static_cast<ULONG_PTR>(0x10));
    const HANDLE thread =
        process ? CreateRemoteThread(process, nullptr, 0, nowhere, nullptr, 0, nullptr) : nullptr;
    if (!thread) {
        std::printf("error %lu\n", GetLastError());
        return 1;
    }
    std::printf("started\n");
    CloseHandle(thread);
    CloseHandle(process);
    return 0;
}
