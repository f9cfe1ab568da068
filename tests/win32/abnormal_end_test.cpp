// Every way a program can end abnormally, under the setup's own handlers
// (abnormal_end_probe.exe beside this test), ends it with the internal-fault
// code, 12, never with another, and never in Wine's crash dialog or debugger.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/win32/handles.h"
#include "platform/win32/system/text.h"
#include "setup/exit_codes.h"
#include "support.h"

namespace {

using platform::win32::toUtf8;
using platform::win32::UniqueHandle;
using namespace std::chrono_literals;

// Generous: a slow machine runs several Wine sandboxes at once.
constexpr auto kDeadline = 60s;

std::wstring probe() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.find_last_of(L'\\') + 1) + L"abnormal_end_probe.exe";
}

UniqueHandle start(const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + probe() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started))
        return {};
    CloseHandle(started.hThread);
    return UniqueHandle(started.hProcess);
}

// Wine's crash dialog is winedbg's: the crashed program waits for it.
DWORD debuggerProcess() {
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry))
        if (lstrcmpiW(entry.szExeFile, L"winedbg.exe") == 0) return entry.th32ProcessID;
    return 0;
}

struct End {
    DWORD code = STILL_ACTIVE;
    bool debugger = false;
};

// How the probe ended, or that a debugger came for it; either way nothing
// of it is left running.
End awaitEnd(HANDLE process) {
    End end;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        if (WaitForSingleObject(process, 100) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process, &end.code);
            break;
        }
        if (const DWORD debugger = debuggerProcess()) {
            end.debugger = true;
            const UniqueHandle opened(OpenProcess(PROCESS_TERMINATE, FALSE, debugger));
            TerminateProcess(opened.get(), 1);
            break;
        }
    }
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 30000);
    end.debugger = end.debugger || debuggerProcess() != 0;
    return end;
}

const wchar_t* const kWays[] = {
    L"uncaught_exception", L"terminate", L"library_failure", L"allocation", L"abort",
    L"access_violation", L"access_violation_on_a_thread", L"access_violation_beside_the_end",
    L"division_by_zero", L"stack_overflow", L"stack_smash", L"stack_overflow_on_a_thread",
    L"stack_overflow_on_another_thread",
};

TEST(AbnormalEnd, EveryWayEndsWithTheInternalFaultCode) {
    for (const wchar_t* way : kWays) {
        SCOPED_TRACE(toUtf8(way));
        const UniqueHandle process = start(way);
        ASSERT_TRUE(process) << GetLastError();
        const End end = awaitEnd(process.get());
        EXPECT_EQ(end.code, static_cast<DWORD>(setup::kInternalFault));
        EXPECT_FALSE(end.debugger);
    }
}

TEST(AbnormalEnd, WithoutTheHandlersWineWouldStartItsDebugger) {
    // Else the tests above would show nothing.
    const UniqueHandle process = start(L"access_violation unhandled");
    ASSERT_TRUE(process);
    EXPECT_TRUE(awaitEnd(process.get()).debugger);
}

struct BoxSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK checkForBox(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<BoxSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[16] = L"";
    GetClassNameW(window, name, 16);
    if (owner != search.processId || !IsWindowVisible(window) || lstrcmpW(name, L"#32770"))
        return TRUE;
    search.found = window;
    return FALSE;
}

// The probe's visible message box, once it shows.
HWND boxOf(DWORD processId) {
    BoxSearch search{processId, nullptr};
    EnumWindows(checkForBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The box of `process` once it is up; null if none came in time.
HWND awaitBox(HANDLE process) {
    HWND box = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!(box = boxOf(GetProcessId(process))) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    return box;
}

std::string textOf(HWND window) {
    wchar_t text[1024] = L"";
    GetWindowTextW(window, text, 1024);
    return toUtf8(text);
}

TEST(AbnormalEnd, TheBoxSaysWhatIsKnownAndTheEndWaitsForIt) {
    const struct {
        const wchar_t* way;
        std::string what;  // up to where the text differs from run to run
    } cases[] = {
        {L"access_violation", "内部エラー（例外 0xC0000005、アドレス 0x"},
        {L"division_by_zero", "内部エラー（例外 0xC0000094、アドレス 0x"},
        {L"stack_overflow_on_a_thread", "内部エラー（例外 0xC00000FD、アドレス 0x"},
        {L"abort", "内部エラー（abort）"},
        {L"library_failure", "内部エラー（out_of_range）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.way));
        const UniqueHandle process = start(std::wstring(c.way) + L" box");
        ASSERT_TRUE(process);
        const HWND box = awaitBox(process.get());
        ASSERT_TRUE(box) << "no box";
        EXPECT_EQ(textOf(box), "予期しないエラー");
        const std::string text = textOf(GetDlgItem(box, 0xFFFF));
        EXPECT_EQ(text.rfind("予期しないエラーが発生しました。\n\n" + c.what, 0), 0u) << text;
        EXPECT_TRUE(text.ends_with("\n\n終了します！")) << text;
        EXPECT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
            << "ended before the box was answered";

        PostMessageW(box, WM_COMMAND, IDOK, 0);
        const End end = awaitEnd(process.get());
        EXPECT_EQ(end.code, static_cast<DWORD>(setup::kInternalFault));
        EXPECT_FALSE(end.debugger);
    }
}

}  // namespace

namespace {

// Another thread's fault with the box up: the sequence's own end, with its
// code 0, waits for the abnormal end, which alone ends the process.
TEST(AbnormalEnd, NoOtherEndGivesAnotherCodeOnceItHasBegun) {
    const UniqueHandle process = start(L"access_violation_beside_the_end box");
    ASSERT_TRUE(process);
    const HWND box = awaitBox(process.get());
    ASSERT_TRUE(box) << "no box";
    // Well past the main thread's own end.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(awaitEnd(process.get()).code, static_cast<DWORD>(setup::kInternalFault));
}

TEST(AbnormalEnd, WritesTheLogsClosingLineAndWithoutTheBoxEndsAtOnce) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring log = std::wstring(temp) + L"abnormal end.log";
    for (const wchar_t* way : {L"access_violation", L"access_violation_beside_the_end", L"abort",
                               L"stack_overflow", L"stack_overflow_on_a_thread",
                               L"stack_overflow_on_another_thread"}) {
        SCOPED_TRACE(toUtf8(way));
        DeleteFileW(log.c_str());
        const UniqueHandle process = start(std::wstring(way) + L" silent \"" + log + L"\"");
        ASSERT_TRUE(process);
        const End end = awaitEnd(process.get());
        EXPECT_EQ(end.code, static_cast<DWORD>(setup::kInternalFault));
        EXPECT_FALSE(end.debugger);
        const std::string bytes = g6test::readWholeFile(log);
        const size_t last = bytes.rfind("] ", bytes.size() - 2);
        ASSERT_NE(last, std::string::npos) << bytes;
        EXPECT_TRUE(bytes.substr(last + 2).starts_with("終了コード 12：内部エラー（")) << bytes;
        EXPECT_TRUE(bytes.ends_with("）\r\n")) << bytes;
    }
    DeleteFileW(log.c_str());
}

// The cookie's check stops the smashed frame before its return, and ends the
// process there: neither the log's closing line nor the box, whose code would
// run on what the overflow wrote.
TEST(AbnormalEnd, ASmashedStackEndsAtOnceWithNothingMoreOfTheProgramRun) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring log = std::wstring(temp) + L"smashed stack.log";
    DeleteFileW(log.c_str());
    const UniqueHandle process = start(L"stack_smash box \"" + log + L"\"");
    ASSERT_TRUE(process);
    const End end = awaitEnd(process.get());
    EXPECT_EQ(end.code, static_cast<DWORD>(setup::kInternalFault));
    EXPECT_FALSE(end.debugger);
    const std::string bytes = g6test::readWholeFile(log);
    EXPECT_NE(bytes.find("開始"), std::string::npos) << bytes;  // the log was open
    EXPECT_EQ(bytes.find("終了コード"), std::string::npos) << bytes;
    DeleteFileW(log.c_str());
}

// Drawn before any check, and anew for each process: a guard the same each
// time, or none, would be one an overflow could write back as it was.
TEST(AbnormalEnd, TheStackGuardIsDrawnAnewForEachProcess) {
    DWORD guards[2];
    for (DWORD& guard : guards) {
        const UniqueHandle process = start(L"stack_guard");
        ASSERT_TRUE(process);
        guard = awaitEnd(process.get()).code;
        EXPECT_NE(guard, 0u);
    }
    EXPECT_NE(guards[0], guards[1]);
}

// Another thread that goes on writing to the log: from the moment the end
// begins it takes no step, so the log's closing line stays its last while the
// box waits.
TEST(AbnormalEnd, EveryOtherThreadIsHeldFromTheMomentTheEndBegins) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring log = std::wstring(temp) + L"held threads.log";
    DeleteFileW(log.c_str());
    const UniqueHandle process =
        start(L"access_violation_beside_a_busy_thread box \"" + log + L"\"");
    ASSERT_TRUE(process);
    const HWND box = awaitBox(process.get());
    ASSERT_TRUE(box) << "no box";
    const std::string atTheBox = g6test::readWholeFile(log);
    EXPECT_NE(atTheBox.find("作業中"), std::string::npos) << atTheBox;  // it was at work
    const size_t last = atTheBox.rfind("] ", atTheBox.size() - 2);
    ASSERT_NE(last, std::string::npos) << atTheBox;
    EXPECT_TRUE(atTheBox.substr(last + 2).starts_with("終了コード 12：")) << atTheBox;
    // A hundred of its steps, and none taken.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(g6test::readWholeFile(log).size(), atTheBox.size()) << "the log grew";
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(awaitEnd(process.get()).code, static_cast<DWORD>(setup::kInternalFault));
    DeleteFileW(log.c_str());
}

}  // namespace
