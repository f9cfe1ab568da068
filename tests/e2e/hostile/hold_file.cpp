// Holds a file open the way another program might, until it is killed:
//   hold_file.exe read|exclusive PATH
// "read" shares reading only, as a viewer does; "exclusive" shares nothing.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    const bool exclusive = lstrcmpW(argv[1], L"exclusive") == 0;
    const HANDLE file = CreateFileW(argv[2], GENERIC_READ, exclusive ? 0 : FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("error %lu\n", GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    Sleep(INFINITE);
    CloseHandle(file);
    return 0;
}
