#include "app/abnormal_end.h"

#include <windows.h>

#include <csignal>
#include <cstdint>
#include <cstddef>

#include "platform/win32/files/log_file.h"
#include "platform/win32/handles.h"
#include "platform/win32/system/process_end.h"
#include "setup/exit_codes.h"
#include "setup/unexpected_error.h"

namespace app {

namespace {

// Whether the box is shown; the texts are the setup's own, turned into
// UTF-16 only when needed, on the stack: at the end the heap may be what
// failed.
LONG reported = 0;

LONG boxUp = 0;  // 1 once the box is on the screen

static_assert(setup::kInternalFault == 12, "the log's closing line below names the code");

// A box that has not come up by then waits on something the failed thread
// holds (the heap's lock, the loader's), and must not hold the end.
constexpr DWORD kBoxDeadlineMs = 30000;
constexpr DWORD kBoxPollMs = 50;

// A text put together on the stack, without the heap.
class Text {
public:
    Text() { buffer_[0] = L'\0'; }
    Text& operator<<(const wchar_t* text) {
        while (*text && at_ + 1 < sizeof buffer_ / sizeof *buffer_) buffer_[at_++] = *text++;
        buffer_[at_] = L'\0';
        return *this;
    }
    Text& hex(std::uint32_t value) {
        wchar_t digits[] = L"0x00000000";
        for (int i = 9; i >= 2; --i, value >>= 4) digits[i] = L"0123456789ABCDEF"[value & 0xF];
        return *this << digits;
    }
    Text& utf8(const char* text) {
        const int room = static_cast<int>(sizeof buffer_ / sizeof *buffer_ - at_);
        const int made = MultiByteToWideChar(CP_UTF8, 0, text, -1, buffer_ + at_, room);
        if (made > 0) at_ += static_cast<std::size_t>(made) - 1;  // without its NUL
        buffer_[at_] = L'\0';
        return *this;
    }
    const wchar_t* get() const { return buffer_; }

private:
    wchar_t buffer_[512];
    std::size_t at_ = 0;
};

LRESULT CALLBACK onBoxEvent(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) InterlockedExchange(&boxUp, 1);
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

DWORD WINAPI showBox(void* text) {
    // The process ends with this thread, and the hook with it.
    if (!SetWindowsHookExW(WH_CBT, onBoxEvent, nullptr, GetCurrentThreadId()))
        InterlockedExchange(&boxUp, 1);  // it cannot be told; this thread at least runs
    Text title;
    title.utf8(setup::kUnexpectedErrorTitle);
    MessageBoxW(nullptr, static_cast<const wchar_t*>(text), title.get(), MB_OK | MB_ICONHAND);
    return 0;
}

// On a thread of its own: the failed thread's windows get no messages
// meanwhile, so none of the program's own code runs again.
void showReport(const wchar_t* what) {
    Text text;
    text.utf8(setup::kUnexpectedErrorLead) << what;
    text.utf8(setup::kUnexpectedErrorTail);
    const platform::win32::UniqueHandle thread(
        CreateThread(nullptr, 0, showBox, const_cast<wchar_t*>(text.get()), 0, nullptr));
    if (!thread) return;
    for (DWORD waited = 0; waited < kBoxDeadlineMs; waited += kBoxPollMs) {
        if (WaitForSingleObject(thread.get(), kBoxPollMs) != WAIT_TIMEOUT) return;
        if (InterlockedCompareExchange(&boxUp, 0, 0)) {
            WaitForSingleObject(thread.get(), INFINITE);
            return;
        }
    }
}

struct Fault {
    DWORD code;
    std::uint32_t address;
};

// Not inlined: its text is no weight on the stack of a thread that overflowed.
[[noreturn, gnu::noinline]] void endForFault(const Fault& fault) {
    Text what;
    what << L"内部エラー（例外 ";
    what.hex(fault.code) << L"、アドレス ";
    what.hex(fault.address) << L"）";
    endAbnormally(what.get());
}

DWORD WINAPI endForOverflow(void* fault) { endForFault(*static_cast<const Fault*>(fault)); }

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    const auto address = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
    const Fault fault{record.ExceptionCode, static_cast<std::uint32_t>(address)};
    if (record.ExceptionCode == EXCEPTION_STACK_OVERFLOW) {
        // What is left of the stack (the room kept on each thread of the
        // program's own) is enough to hand the end, log line and box, to a
        // thread with a whole stack; this one waits, `fault` with it.
        const HANDLE ender =
            CreateThread(nullptr, 0, endForOverflow, const_cast<Fault*>(&fault), 0, nullptr);
        if (ender) WaitForSingleObject(ender, INFINITE);
        TerminateProcess(GetCurrentProcess(), setup::kInternalFault);
    }
    endForFault(fault);
}

void onAbort(int) { endAbnormally(L"内部エラー（abort）"); }

}  // namespace

void handleAbnormalEnds(bool shown) {
    reportAbnormalEnds(shown);
    platform::win32::keepRoomForTheEnd();  // the first thread's; the others' as they start
    // No crash dialog of the system's, no prompt for a missing disk: the
    // program reports what it can itself.
    SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // Called before any debugger is started, Wine's included.
    SetUnhandledExceptionFilter(onUnhandledException);
    std::signal(SIGABRT, onAbort);
    // std::terminate, the library's failures and a failed allocation come
    // here through terminate.cpp and library_failures.cpp.
}

void reportAbnormalEnds(bool shown) { InterlockedExchange(&reported, shown ? 1 : 0); }

[[noreturn]] void endAbnormally(const wchar_t* what) {
    // A second failure, on this thread while the first is reported or on
    // another meanwhile, ends at once, as does one while the process ends.
    // The first holds every other thread where it is: what follows, the box
    // included, runs on this thread and on the box's own.
    if (platform::win32::beginAbnormalEnd()) {
        // First: the box may wait for someone for as long as it takes.
        Text line;
        line << L"終了コード 12：" << what;
        platform::win32::appendToOpenLog(line.get());
        if (InterlockedCompareExchange(&reported, 0, 0)) showReport(what);
    }
    // Not ExitProcess: nothing of a program in this state may run on its way
    // out, neither its atexit handlers nor a DLL's detach.
    TerminateProcess(GetCurrentProcess(), setup::kInternalFault);
    ExitProcess(setup::kInternalFault);  // where even that was refused
}

}  // namespace app
