// A program for the UI driver to drive in its own tests: a window of a chosen
// class, then one message box after another owned by it.
//
//   uidriver_target.exe [--child-after=MS] [--hidden] [--linger=MS] [--count-closes]
//                       CLASS STYLE:TITLE:TEXT...
//
// The window has a child of class CLASS_Child at client 20,30, 150x20; with
// --child-after the window is first shown bare, in one colour, and the child
// appears MS milliseconds later. --hidden never shows the window; --linger
// waits MS milliseconds before the first box (or the end). With --count-closes
// the window and a hidden top-level window of class CLASS_Hidden ignore
// WM_CLOSE, the window's title counts how many each has had
// ("標的 CLASS=1 CLASS_Hidden=1"), and after the boxes the program goes on
// handling messages until it is ended.
// STYLE is the message box style number; "\n" in TITLE or TEXT stands for a
// line feed and "\\" for a backslash. The exit code is the answer to the last box.

#include <windows.h>

#include <cwchar>
#include <string>

namespace {

std::wstring unescape(const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == L'n' ? L'\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

// --count-closes: the window and the hidden one, and how many WM_CLOSE each has had.
struct Counted {
    HWND hwnd = nullptr;
    std::wstring name;
    int closes = 0;
};
Counted g_counted[2];

LRESULT CALLBACK countClosesProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_CLOSE) return DefWindowProcW(hwnd, message, wParam, lParam);
    std::wstring title = L"標的";
    for (Counted& counted : g_counted) {
        if (counted.hwnd == hwnd) ++counted.closes;
        title += L" " + counted.name + L"=" + std::to_wstring(counted.closes);
    }
    SetWindowTextW(g_counted[0].hwnd, title.c_str());
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    int first = 1;
    DWORD childAfter = 0, linger = 0;
    bool hidden = false, countCloses = false;
    for (; first < argc && std::wcsncmp(argv[first], L"--", 2) == 0; ++first) {
        if (std::wcsncmp(argv[first], L"--child-after=", 14) == 0)
            childAfter = std::wcstoul(argv[first] + 14, nullptr, 10);
        else if (std::wcsncmp(argv[first], L"--linger=", 9) == 0)
            linger = std::wcstoul(argv[first] + 9, nullptr, 10);
        else if (std::wcscmp(argv[first], L"--hidden") == 0)
            hidden = true;
        else if (std::wcscmp(argv[first], L"--count-closes") == 0)
            countCloses = true;
        else
            return 102;
    }
    if (argc < first + 1) return 100;
    const LPCWSTR windowClass = argv[first];

    WNDCLASSW wc{};
    wc.lpfnWndProc = countCloses ? countClosesProc : DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = windowClass;
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, windowClass, L"標的", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    if (countCloses) {
        const std::wstring hiddenClass = std::wstring(windowClass) + L"_Hidden";
        wc.lpszClassName = hiddenClass.c_str();
        RegisterClassW(&wc);
        g_counted[0] = {window, windowClass, 0};
        g_counted[1] = {CreateWindowExW(0, hiddenClass.c_str(), L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                        nullptr, wc.hInstance, nullptr),
                        hiddenClass, 0};
    }
    const std::wstring childClass = std::wstring(windowClass) + L"_Child";
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = childClass.c_str();
    RegisterClassW(&wc);
    HWND child = CreateWindowExW(WS_EX_CLIENTEDGE, childClass.c_str(), L"",
                                 WS_CHILD | (childAfter ? 0 : WS_VISIBLE), 20, 30, 150, 20, window,
                                 nullptr, wc.hInstance, nullptr);
    if (!hidden) {
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    if (childAfter) {
        Sleep(childAfter);
        ShowWindow(child, SW_SHOW);
        UpdateWindow(child);
    }

    Sleep(linger);

    int answer = 0;
    for (int i = first + 1; i < argc; ++i) {
        const std::wstring boxArg = argv[i];
        const size_t a = boxArg.find(L':'), b = boxArg.find(L':', a + 1);
        if (a == std::wstring::npos || b == std::wstring::npos) return 101;
        const UINT style = static_cast<UINT>(std::stoul(boxArg.substr(0, a)));
        answer = MessageBoxW(window, unescape(boxArg.substr(b + 1)).c_str(),
                             unescape(boxArg.substr(a + 1, b - a - 1)).c_str(), style);
    }
    MSG message;
    while (countCloses && GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    DestroyWindow(window);
    return answer;
}
