// The least a program does to put a full-screen window with a line of text on
// the screen: what the bench holds G6SETUP.EXE's start against. A box owned by
// the window lets the bench end it the way it ends the setup.
#include <windows.h>

namespace {

constexpr wchar_t kClass[] = L"BENCH_MinimalWindow";
constexpr wchar_t kText[] = L"minimal window";

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(hwnd, &paint);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
        TextOutW(dc, 10, 15, kText, static_cast<int>(wcslen(kText)));
        EndPaint(hwnd, &paint);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(RGB(0, 0, 192));
    wc.lpszClassName = kClass;
    if (!RegisterClassW(&wc)) return 1;
    const HWND hwnd = CreateWindowExW(0, kClass, L"", WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                      GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, instance,
                                      nullptr);
    if (!hwnd) return 1;
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    MessageBoxW(hwnd, kText, kText, MB_OK);
    DestroyWindow(hwnd);
    return 0;
}
