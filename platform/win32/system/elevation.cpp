#include "platform/win32/system/elevation.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/handles.h"
#include "platform/win32/system/errors.h"
#include "platform/win32/system/growing_buffer.h"
#include "platform/win32/system/program_path.h"
#include "platform/win32/system/text.h"
#include "platform/win32/system/worker.h"
#include "platform/win32/ui/window.h"

namespace platform::win32 {

namespace {

using ShellExecuteExFn = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);

// Loaded only when a run needs it, from the system folder by its full name:
// every start would otherwise pay for a large DLL that most runs never use.
// It stays loaded: the shell may leave threads of its own running in it, and
// unloading it under them would crash the setup on its way out.
Result<ShellExecuteExFn> shellExecuteEx() {
    const auto folder = fillByLength([](wchar_t* buffer, DWORD size) {
        return GetSystemDirectoryW(buffer, size);
    });
    if (!folder) return failure(folder.error());
    const HMODULE shell = LoadLibraryW((*folder + L"\\shell32.dll").c_str());
    if (!shell) return lastFailure();
    const auto function = reinterpret_cast<ShellExecuteExFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(shell, "ShellExecuteExW")));
    if (!function) return lastFailure();
    return function;
}

}  // namespace

Result<int> Win32Elevation::runElevated(const std::string& arguments, Window& owner) {
    const auto program = programPath();
    if (!program) return std::unexpected(program.error());
    const auto execute = shellExecuteEx();
    if (!execute) return std::unexpected(execute.error());

    const std::wstring parameters = toWide(arguments);
    SHELLEXECUTEINFOW run{};
    run.cbSize = sizeof run;
    // The process's handle, to wait on and read its end from, and the start
    // finished before the call returns.
    run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    // Owned, the prompt comes to the front instead of flashing in the task bar.
    run.hwnd = win32Window(owner).hwnd();
    run.lpVerb = L"runas";
    run.lpFile = program->c_str();
    run.lpParameters = parameters.c_str();
    run.nShow = SW_HIDE;

    // The prompt and the wait both on the worker: the call blocks until the
    // prompt is answered, and the windows answer meanwhile.
    Result<int> end = failure(ERROR_INVALID_HANDLE);
    auto elevate = [&] {
        // ERROR_CANCELLED where the prompt was declined.
        if (!(*execute)(&run)) {
            end = lastFailure();
            return;
        }
        const UniqueHandle process(run.hProcess);
        if (!process) return;
        if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) {
            end = lastFailure();
            return;
        }
        DWORD code = 0;
        if (!GetExitCodeProcess(process.get(), &code)) {
            end = lastFailure();
            return;
        }
        end = static_cast<int>(code);
    };
    if (const auto ran = runOnWorker(elevate); !ran) return std::unexpected(ran.error());
    return end;
}

std::uint32_t Win32Elevation::processId() { return GetCurrentProcessId(); }

}  // namespace platform::win32
