// Drives another program's windows on the same Wine (or Windows) desktop and
// prints one line per event, so that a test can follow the program from the
// outside exactly as a person would see it.
//
//   uidriver.exe [--timeout=SECONDS] STEP...
//
// Steps, run in order:
//   window=CLASS   wait for a visible top-level window of CLASS; report its
//                  outer rect, client size and origin on the screen, styles, title
//   child=CLASS    report a child of CLASS in the last reported window
//   box            wait for a visible message box; report title, icon, buttons, text
//   box=TITLE      the same for a box of that title, told from the others by the
//                  title the system keeps, without asking any box's program
//   answers=MS     whether the last reported window answers (WM_NULL) within
//                  MS milliseconds: "answers answered=1" or "=0" for a program
//                  that takes no step
//   press=BUTTON   press OK, Cancel, Yes, No, Abort, Retry or Ignore of that box
//                  and wait until the box has gone; "pressed" is stamped with
//                  the moment of the press, so what follows is timed from it
//   close=HOW      ask the last reported window to close: HOW is "message" for
//                  WM_CLOSE (as taskkill without /F sends it), answered before
//                  the step ends, or "keys" for Alt+F4 posted as the keyboard
//                  would give it; or ask every top-level window of its process,
//                  hidden ones included: "all" posts WM_CLOSE to all of them at
//                  once, as taskkill does, "each" sends it to one after another,
//                  each answered before the next; both report the classes
//                  reached, and "each" those gone before their turn; "quit"
//                  posts WM_QUIT to the window's thread, as another program can
//   probe=CLASS    until a visible top-level window of CLASS shows, ask the last
//                  reported window again and again whether it answers
//                  (WM_NULL) and whether the session may end
//                  (WM_QUERYENDSESSION); report how many probes, the slowest
//                  answer in milliseconds, and each WM_QUERYENDSESSION answer
//                  in turn as 1 or 0
//   endsession=HOW send the last reported window WM_QUERYENDSESSION ("query",
//                  reporting its answer) or WM_ENDSESSION with TRUE ("end"), as
//                  a logoff does; "answered=0" where the window went away first
//   gone=CLASS     wait until no visible top-level window of CLASS is left
//   file=PATTERN   wait until a file matching PATTERN (* and ?) exists
//   pointer        have the last reported window set the mouse pointer over
//                  its client area (WM_SETCURSOR) and report the pointer then
//                  on the screen as a handle: comparable only to others of the
//                  same program
//   windows        list the visible top-level windows (for diagnosis)
//   start=COMMAND  start a program (COMMAND is its whole command line) in its
//                  own folder; "started" is stamped with the moment just
//                  before it is created
//   painted=CLASS  wait until a visible top-level window of CLASS shows more
//                  than one colour in its client area, i.e. something has been
//                  drawn on its background; stamped with that screen capture
//   pause          wait for a line (or the end) on standard input, so that the
//                  caller can look at the programs before the driver goes on
//   exited         wait for the program of start= to end; report its exit code
//   watch          the same, looking all the while, every millisecond or so, for
//                  the program's visible top-level windows, message boxes
//                  among them: "seen" for each, once, then "exited"
//
// Every line starts with the milliseconds since the driver started. A step
// that runs out of time prints "timeout ..." and the driver exits with 1; a
// step that cannot be carried out prints "error ..." and exits with 2.

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

ULONGLONG g_start = 0;
DWORD g_timeoutMs = 60000;
constexpr DWORD kPollMs = 20;
// painted= times a start of a few hundred milliseconds; a screen capture
// takes several itself, so it waits only briefly between them.
constexpr DWORD kPaintPollMs = 2;

// ---------------------------------------------------------------- output

std::string toUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// Quoted so that any text stays on one line and can be read back unambiguously.
std::string quoted(const std::wstring& text) {
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        switch (c) {
            case L'\n': out += L"\\n"; break;
            case L'\r': out += L"\\r"; break;
            case L'\t': out += L"\\t"; break;
            case L'\\': out += L"\\\\"; break;
            case L'"': out += L"\\\""; break;
            default:
                if (c < 0x20) {
                    wchar_t hex[8];
                    swprintf(hex, 8, L"\\x%02x", static_cast<unsigned>(c));
                    out += hex;
                } else {
                    out += c;
                }
        }
    }
    out += L"\"";
    return toUtf8(out);
}

// Written as bytes, not through the C runtime, so that the UTF-8 reaches a pipe
// unchanged whatever the console code page is.
void emitAt(ULONGLONG stamp, const std::string& line) {
    const std::string text = std::to_string(stamp - g_start) + " " + line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

void emit(const std::string& line) { emitAt(GetTickCount64(), line); }

std::string hex(std::uintptr_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%lx", static_cast<unsigned long>(value));
    return buffer;
}

// ---------------------------------------------------------------- windows

std::wstring className(HWND hwnd) {
    wchar_t buffer[256];
    const int n = GetClassNameW(hwnd, buffer, 256);
    return std::wstring(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

std::wstring windowText(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int n = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

BOOL CALLBACK collectVisible(HWND hwnd, LPARAM param) {
    if (IsWindowVisible(hwnd)) reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
    return TRUE;
}

std::vector<HWND> topLevelWindows() {
    std::vector<HWND> found;
    EnumWindows(collectVisible, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::vector<HWND> children(HWND parent) {
    std::vector<HWND> found;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        found.push_back(child);
    return found;
}

struct ProcessWindows {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK collectOfProcess(HWND hwnd, LPARAM param) {
    auto* wanted = reinterpret_cast<ProcessWindows*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == wanted->pid) wanted->found.push_back(hwnd);
    return TRUE;
}

// Every top-level window of the process that owns `hwnd`, hidden ones too.
std::vector<HWND> windowsOfProcess(HWND hwnd) {
    ProcessWindows wanted{0, {}};
    GetWindowThreadProcessId(hwnd, &wanted.pid);
    EnumWindows(collectOfProcess, reinterpret_cast<LPARAM>(&wanted));
    return wanted.found;
}

HWND findTopLevel(const std::wstring& cls) {
    for (HWND hwnd : topLevelWindows())
        if (className(hwnd) == cls) return hwnd;
    return nullptr;
}

std::string rectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom) + " size=" + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

std::string ownerText(HWND hwnd) {
    HWND owner = GetWindow(hwnd, GW_OWNER);
    return owner ? toUtf8(className(owner)) : std::string("none");
}

template <class Found>
auto waitFor(Found found, DWORD pollMs = kPollMs) -> decltype(found()) {
    const ULONGLONG deadline = GetTickCount64() + g_timeoutMs;
    for (;;) {
        if (auto result = found()) return result;
        if (GetTickCount64() >= deadline) return {};
        Sleep(pollMs);
    }
}

// ---------------------------------------------------------------- pixels

// 0x00RRGGBB pixels of a width x height area, top row first.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> data;
    std::uint32_t at(int x, int y) const { return data[static_cast<size_t>(y) * width + x]; }
};

template <class Draw>
Pixels render(int width, int height, HDC like, Draw draw) {
    Pixels out{width, height, std::vector<std::uint32_t>(static_cast<size_t>(width) * height)};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(like, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return out;
    HDC dc = CreateCompatibleDC(like);
    HGDIOBJ old = SelectObject(dc, bitmap);
    draw(dc);
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    for (size_t i = 0; i < out.data.size(); ++i) out.data[i] = p[i] & 0x00FFFFFF;
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    return out;
}

// What is on the screen now inside the client area of `hwnd`.
Pixels capture(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    HDC screen = GetDC(nullptr);
    Pixels out = render(client.right, client.bottom, screen, [&](HDC dc) {
        BitBlt(dc, 0, 0, client.right, client.bottom, screen, origin.x, origin.y, SRCCOPY);
    });
    ReleaseDC(nullptr, screen);
    return out;
}

bool blank(const Pixels& shown) {
    return std::all_of(shown.data.begin(), shown.data.end(),
                       [&](std::uint32_t p) { return p == shown.data.front(); });
}

int channelDistance(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        worst = std::max(worst, d);
    }
    return worst;
}

// A message box's icon handle is of no use outside the box's own process, so
// the icon is told by comparing what is on the screen with the system icons
// drawn here. Only pixels that the icon covers fully take part: those come
// out the same on a black and on a white background.
struct IconCandidate {
    const char* name;
    LPCWSTR id;
};
const IconCandidate kIcons[] = {
    {"critical", IDI_HAND},
    {"information", IDI_ASTERISK},
    {"warning", IDI_EXCLAMATION},
    {"question", IDI_QUESTION},
};

double iconMatch(const Pixels& shown, LPCWSTR id) {
    HICON icon = LoadIconW(nullptr, id);
    if (!icon) return 0;
    const int w = GetSystemMetrics(SM_CXICON), h = GetSystemMetrics(SM_CYICON);
    HDC screen = GetDC(nullptr);
    auto drawOn = [&](COLORREF back) {
        return render(w, h, screen, [&](HDC dc) {
            HBRUSH brush = CreateSolidBrush(back);
            RECT all{0, 0, w, h};
            FillRect(dc, &all, brush);
            DeleteObject(brush);
            DrawIconEx(dc, 0, 0, icon, w, h, 0, nullptr, DI_NORMAL);
        });
    };
    const Pixels onBlack = drawOn(RGB(0, 0, 0));
    const Pixels onWhite = drawOn(RGB(255, 255, 255));
    ReleaseDC(nullptr, screen);

    int opaque = 0, same = 0;
    for (int y = 0; y < std::min(h, shown.height); ++y)
        for (int x = 0; x < std::min(w, shown.width); ++x) {
            if (onBlack.at(x, y) != onWhite.at(x, y)) continue;
            ++opaque;
            if (channelDistance(onBlack.at(x, y), shown.at(x, y)) <= 24) ++same;
        }
    return opaque > 0 ? static_cast<double>(same) / opaque : 0;
}

std::string dominantColour(const Pixels& shown) {
    std::vector<std::pair<std::uint32_t, int>> counts;
    for (std::uint32_t p : shown.data) {
        const std::uint32_t key = p & 0xF0F0F0;  // close shades count together
        auto it = std::find_if(counts.begin(), counts.end(), [&](auto& c) { return c.first == key; });
        if (it == counts.end()) counts.push_back({key, 1});
        else ++it->second;
    }
    std::sort(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second > b.second; });
    std::string out;
    for (size_t i = 0; i < counts.size() && i < 3; ++i) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%s%06x", i ? "," : "", static_cast<unsigned>(counts[i].first));
        out += buffer;
    }
    return out;
}

std::string iconOf(HWND box) {
    HWND iconControl = nullptr;
    for (HWND child : children(box))
        if (className(child) == L"Static" && IsWindowVisible(child) &&
            (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
            SendMessageW(child, STM_GETICON, 0, 0) != 0)  // a handle, but only whether there is one matters
            iconControl = child;
    if (!iconControl) return "none";

    // The box may be on the screen a moment before it has painted its icon.
    const ULONGLONG deadline = GetTickCount64() + std::min<DWORD>(g_timeoutMs, 5000);
    Pixels shown;
    for (;;) {
        shown = capture(iconControl);
        for (const IconCandidate& candidate : kIcons)
            if (iconMatch(shown, candidate.id) >= 0.95) return candidate.name;
        if (GetTickCount64() >= deadline) break;
        Sleep(50);
    }
    return "unknown(" + dominantColour(shown) + ")";
}

// ---------------------------------------------------------------- boxes

struct ButtonName {
    int id;
    const char* name;
};
constexpr ButtonName kButtons[] = {{IDOK, "OK"},         {IDCANCEL, "Cancel"}, {IDABORT, "Abort"},
                                   {IDRETRY, "Retry"},   {IDIGNORE, "Ignore"}, {IDYES, "Yes"},
                                   {IDNO, "No"},         {IDHELP, "Help"},     {IDTRYAGAIN, "TryAgain"},
                                   {IDCONTINUE, "Continue"}};

std::optional<int> buttonId(const std::string& name) {
    for (const ButtonName& b : kButtons)
        if (name == b.name) return b.id;
    return std::nullopt;
}

std::string buttonName(int id) {
    for (const ButtonName& b : kButtons)
        if (id == b.id) return b.name;
    return "id" + std::to_string(id);
}

// The visible push buttons of a box, left to right as a person reads them.
std::vector<HWND> buttonsOf(HWND box) {
    std::vector<HWND> found;
    for (HWND child : children(box))
        if (className(child) == L"Button" && IsWindowVisible(child)) found.push_back(child);
    std::sort(found.begin(), found.end(), [](HWND a, HWND b) {
        RECT ra, rb;
        GetWindowRect(a, &ra);
        GetWindowRect(b, &rb);
        return ra.left < rb.left;
    });
    return found;
}

HWND textControlOf(HWND box) {
    // Message boxes give their text control the id 0xFFFF; any other text
    // static is a second choice.
    HWND fallback = nullptr;
    for (HWND child : children(box)) {
        if (className(child) != L"Static") continue;
        if (GetDlgCtrlID(child) == 0xFFFF) return child;
        if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) fallback = child;
    }
    return fallback;
}

// Without a message: the box's program may not answer one.
std::wstring keptTitle(HWND hwnd) {
    wchar_t title[256] = L"";
    InternalGetWindowText(hwnd, title, 256);
    return title;
}

// The first visible box, or the first of that title.
HWND findBox(const std::wstring& title = L"") {
    for (HWND hwnd : topLevelWindows())
        if (className(hwnd) == L"#32770" && (title.empty() || keptTitle(hwnd) == title) &&
            !buttonsOf(hwnd).empty())
            return hwnd;
    return nullptr;
}

// ---------------------------------------------------------------- steps

HWND g_window = nullptr;  // the last window reported by window=
HWND g_box = nullptr;     // the last box reported by box
HANDLE g_process = nullptr;  // the program of start=

enum Outcome { kDone = 0, kTimedOut = 1, kFailed = 2 };

Outcome stepWindow(const std::wstring& cls) {
    HWND hwnd = waitFor([&] { return findTopLevel(cls); });
    if (!hwnd) {
        emit("timeout window=" + toUtf8(cls));
        return kTimedOut;
    }
    g_window = hwnd;
    RECT rect{}, client{};
    GetWindowRect(hwnd, &rect);
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    emit("window class=" + toUtf8(cls) + " rect=" + rectText(rect) + " client=" +
         std::to_string(client.right) + "x" + std::to_string(client.bottom) + " origin=" +
         std::to_string(origin.x) + "," + std::to_string(origin.y) +
         " style=" + hex(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE))) +
         " exstyle=" + hex(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE))) +
         " owner=" + ownerText(hwnd) + " title=" + quoted(windowText(hwnd)));
    return kDone;
}

Outcome stepChild(const std::wstring& cls) {
    if (!g_window || !IsWindow(g_window)) {
        emit("error child=" + toUtf8(cls) + " no window");
        return kFailed;
    }
    for (HWND child : children(g_window)) {
        if (className(child) != cls) continue;
        RECT rect{}, client{};
        GetWindowRect(child, &rect);
        GetClientRect(child, &client);
        MapWindowPoints(HWND_DESKTOP, g_window, reinterpret_cast<POINT*>(&rect), 2);
        emit("child class=" + toUtf8(cls) + " rect=" + rectText(rect) + " client=" +
             std::to_string(client.right) + "x" + std::to_string(client.bottom) +
             " style=" + hex(static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE))) +
             " exstyle=" + hex(static_cast<DWORD>(GetWindowLongW(child, GWL_EXSTYLE))) +
             " visible=" + (IsWindowVisible(child) ? "1" : "0") + " title=" +
             quoted(windowText(child)));
        return kDone;
    }
    emit("error child=" + toUtf8(cls) + " not found");
    return kFailed;
}

Outcome stepBox(const std::wstring& title) {
    HWND box = waitFor([&] { return findBox(title); });
    if (!box) {
        emit("timeout box");
        return kTimedOut;
    }
    g_box = box;
    std::string buttons;
    for (HWND button : buttonsOf(box)) {
        if (!buttons.empty()) buttons += ',';
        buttons += buttonName(GetDlgCtrlID(button));
    }
    HWND text = textControlOf(box);
    RECT rect{};
    GetWindowRect(box, &rect);
    emit("box title=" + quoted(windowText(box)) + " icon=" + iconOf(box) + " buttons=" + buttons +
         " owner=" + ownerText(box) + " rect=" + rectText(rect) +
         " text=" + quoted(text ? windowText(text) : L""));
    return kDone;
}

Outcome stepPress(const std::string& name) {
    const auto id = buttonId(name);
    if (!id) {
        emit("error press=" + name + " unknown button");
        return kFailed;
    }
    HWND box = (g_box && IsWindow(g_box) && IsWindowVisible(g_box))
                   ? g_box
                   : waitFor([] { return findBox(); });
    if (!box) {
        emit("timeout press=" + name + " no box");
        return kTimedOut;
    }
    HWND button = nullptr;
    for (HWND b : buttonsOf(box))
        if (GetDlgCtrlID(b) == *id) button = b;
    if (!button) {
        emit("error press=" + name + " the box has no such button");
        return kFailed;
    }
    // Posted as the button's own notification, which the box acts on whether
    // or not it has the focus.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(*id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    emit("pressed " + name);
    const bool gone = waitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); });
    if (!gone) {
        emit("timeout press=" + name + " the box is still there");
        return kTimedOut;
    }
    g_box = nullptr;
    return kDone;
}

Outcome stepClose(const std::wstring& how) {
    if (!g_window || !IsWindow(g_window)) {
        emit("error close=" + toUtf8(how) + " no window");
        return kFailed;
    }
    if (how == L"message") {
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(g_window, WM_CLOSE, 0, 0, SMTO_NORMAL, g_timeoutMs, &answer)) {
            emit("timeout close=message");
            return kTimedOut;
        }
    } else if (how == L"all" || how == L"each") {
        std::string reached, missed;
        for (HWND hwnd : windowsOfProcess(g_window)) {
            const std::string cls = toUtf8(className(hwnd));
            bool delivered = false;
            if (how == L"all") {
                delivered = PostMessageW(hwnd, WM_CLOSE, 0, 0);
            } else {
                DWORD_PTR answer = 0;
                delivered = IsWindow(hwnd) && SendMessageTimeoutW(hwnd, WM_CLOSE, 0, 0, SMTO_NORMAL,
                                                                  g_timeoutMs, &answer);
            }
            std::string& list = delivered ? reached : missed;
            list += (list.empty() ? "" : ",") + cls;
        }
        emit("closed " + toUtf8(how) + " classes=" + reached + " missed=" + missed);
        return kDone;
    } else if (how == L"quit") {
        PostThreadMessageW(GetWindowThreadProcessId(g_window, nullptr), WM_QUIT, 0, 0);
    } else if (how == L"keys") {
        // Repeat count 1 and the context code (Alt held); the key-up also has
        // the previous-state and transition bits.
        PostMessageW(g_window, WM_SYSKEYDOWN, VK_F4, static_cast<LPARAM>(0x20000001u));
        PostMessageW(g_window, WM_SYSKEYUP, VK_F4, static_cast<LPARAM>(0xE0000001u));
    } else {
        emit("error close=" + toUtf8(how) + " unknown way");
        return kFailed;
    }
    emit("closed " + toUtf8(how));
    return kDone;
}

// How long `hwnd` takes to answer `message`; nullopt where it went away first.
std::optional<ULONGLONG> timedSend(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                   DWORD_PTR& answer) {
    const ULONGLONG sent = GetTickCount64();
    if (!SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_NORMAL, g_timeoutMs, &answer))
        return std::nullopt;
    return GetTickCount64() - sent;
}

Outcome stepProbe(const std::wstring& until) {
    if (!g_window || !IsWindow(g_window)) {
        emit("error probe=" + toUtf8(until) + " no window");
        return kFailed;
    }
    const ULONGLONG deadline = GetTickCount64() + g_timeoutMs;
    int count = 0;
    ULONGLONG slowest = 0;
    std::string queries;
    while (!findTopLevel(until)) {
        if (GetTickCount64() >= deadline) {
            emit("timeout probe=" + toUtf8(until));
            return kTimedOut;
        }
        DWORD_PTR ignored = 0, mayEnd = 0;
        const auto null = timedSend(g_window, WM_NULL, 0, 0, ignored);
        const auto query = timedSend(g_window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, mayEnd);
        if (!null || !query) {
            emit("error probe=" + toUtf8(until) + " the window went away");
            return kFailed;
        }
        ++count;
        slowest = std::max({slowest, *null, *query});
        queries += mayEnd ? '1' : '0';
        Sleep(kPollMs);
    }
    emit("probed count=" + std::to_string(count) + " slowest=" + std::to_string(slowest) +
         " queries=" + queries);
    return kDone;
}

Outcome stepAnswers(const std::wstring& ms) {
    if (!g_window || !IsWindow(g_window)) {
        emit("error answers no window");
        return kFailed;
    }
    const DWORD within = static_cast<DWORD>(_wtoi(ms.c_str()));
    DWORD_PTR ignored = 0;
    const bool answered =
        SendMessageTimeoutW(g_window, WM_NULL, 0, 0, SMTO_NORMAL, within, &ignored) != 0;
    emit(std::string("answers answered=") + (answered ? "1" : "0"));
    return kDone;
}

Outcome stepEndSession(const std::wstring& how) {
    if (!g_window || !IsWindow(g_window)) {
        emit("error endsession=" + toUtf8(how) + " no window");
        return kFailed;
    }
    DWORD_PTR answer = 0;
    if (how == L"query") {
        const bool answered =
            timedSend(g_window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, answer).has_value();
        emit(std::string("endsession query answered=") + (answered ? "1" : "0") +
             " answer=" + (answer ? "1" : "0"));
    } else if (how == L"end") {
        const bool answered =
            timedSend(g_window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, answer).has_value();
        emit(std::string("endsession end answered=") + (answered ? "1" : "0"));
    } else {
        emit("error endsession=" + toUtf8(how) + " unknown way");
        return kFailed;
    }
    return kDone;
}

Outcome stepGone(const std::wstring& cls) {
    if (!waitFor([&] { return findTopLevel(cls) == nullptr; })) {
        emit("timeout gone=" + toUtf8(cls));
        return kTimedOut;
    }
    emit("gone class=" + toUtf8(cls));
    return kDone;
}

Outcome stepFile(const std::wstring& pattern) {
    const bool found = waitFor(
        [&] {
            WIN32_FIND_DATAW data;
            const HANDLE find = FindFirstFileW(pattern.c_str(), &data);
            if (find == INVALID_HANDLE_VALUE) return false;
            FindClose(find);
            return true;
        },
        1);
    if (!found) {
        emit("timeout file=" + toUtf8(pattern));
        return kTimedOut;
    }
    emit("file");
    return kDone;
}

Outcome stepPointer() {
    if (!g_window || !IsWindow(g_window)) {
        emit("error pointer no window");
        return kFailed;
    }
    DWORD_PTR answer = 0;
    timedSend(g_window, WM_SETCURSOR, reinterpret_cast<WPARAM>(g_window),
              MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), answer);
    CURSORINFO info{};
    info.cbSize = sizeof info;
    if (!GetCursorInfo(&info)) {
        emit("error pointer " + std::to_string(GetLastError()));
        return kFailed;
    }
    emit("pointer handle=" + std::to_string(reinterpret_cast<std::uintptr_t>(info.hCursor)));
    return kDone;
}

Outcome stepWindows() {
    for (HWND hwnd : topLevelWindows()) {
        RECT rect{};
        GetWindowRect(hwnd, &rect);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        emit("listed class=" + toUtf8(className(hwnd)) + " pid=" + std::to_string(pid) +
             " rect=" + rectText(rect) + " owner=" + ownerText(hwnd) +
             " title=" + quoted(windowText(hwnd)));
    }
    return kDone;
}

Outcome stepStart(const std::wstring& command) {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(command.c_str(), &count);
    std::wstring program = words && count > 0 ? words[0] : L"";
    LocalFree(words);
    const size_t slash = program.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"" : program.substr(0, slash + 1);

    std::wstring line = command;  // CreateProcessW may write to it
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const ULONGLONG stamp = GetTickCount64();
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
        emit("error start=" + toUtf8(command) + " code=" + std::to_string(GetLastError()));
        return kFailed;
    }
    CloseHandle(info.hThread);
    if (g_process) CloseHandle(g_process);
    g_process = info.hProcess;
    emitAt(stamp,
           "started pid=" + std::to_string(info.dwProcessId) + " command=" + quoted(command));
    return kDone;
}

Outcome stepPainted(const std::wstring& cls) {
    ULONGLONG stamp = 0;
    HWND hwnd = waitFor(
        [&]() -> HWND {
            HWND found = findTopLevel(cls);
            if (!found) return nullptr;
            stamp = GetTickCount64();
            return blank(capture(found)) ? nullptr : found;
        },
        kPaintPollMs);
    if (!hwnd) {
        emit("timeout painted=" + toUtf8(cls));
        return kTimedOut;
    }
    g_window = hwnd;
    emitAt(stamp, "painted class=" + toUtf8(cls));
    return kDone;
}

Outcome stepPause() {
    emit("paused");
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char c = 0;
    DWORD got = 0;
    while (in && in != INVALID_HANDLE_VALUE && ReadFile(in, &c, 1, &got, nullptr) && got == 1 &&
           c != '\n') {
    }
    return kDone;
}

// Once the program of start= has ended.
Outcome reportExit() {
    DWORD code = 0;
    GetExitCodeProcess(g_process, &code);
    emit("exited code=" + std::to_string(code));
    return kDone;
}

Outcome stepExited() {
    if (!g_process) {
        emit("error exited no program was started");
        return kFailed;
    }
    if (WaitForSingleObject(g_process, g_timeoutMs) != WAIT_OBJECT_0) {
        emit("timeout exited");
        return kTimedOut;
    }
    return reportExit();
}

// A polling loop, not a hook: the driver and the program are separate
// processes, and a window shown for as long as a person could see it lasts
// far longer than one turn of it.
Outcome stepWatch() {
    if (!g_process) {
        emit("error watch no program was started");
        return kFailed;
    }
    const DWORD pid = GetProcessId(g_process);
    std::vector<HWND> seen;
    const ULONGLONG deadline = GetTickCount64() + g_timeoutMs;
    for (;;) {
        for (HWND hwnd : topLevelWindows()) {
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner != pid || std::find(seen.begin(), seen.end(), hwnd) != seen.end()) continue;
            seen.push_back(hwnd);
            RECT rect{};
            GetWindowRect(hwnd, &rect);
            emit("seen class=" + toUtf8(className(hwnd)) + " rect=" + rectText(rect) +
                 " title=" + quoted(windowText(hwnd)));
        }
        if (WaitForSingleObject(g_process, 1) == WAIT_OBJECT_0) break;
        if (GetTickCount64() >= deadline) {
            emit("timeout watch");
            return kTimedOut;
        }
    }
    return reportExit();
}

int usage() {
    emit("error usage: uidriver.exe [--timeout=SECONDS] window=CLASS|child=CLASS|box|"
         "press=BUTTON|close=HOW|probe=CLASS|endsession=HOW|gone=CLASS|file=PATTERN|pointer|"
         "windows|start=COMMAND|"
         "painted=CLASS|pause|exited|watch ...");
    return 2;
}

}  // namespace

int main() {
    g_start = GetTickCount64();
    // The icon comparison needs the same pixel sizes as the program's own.
    SetProcessDPIAware();

    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> steps;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg.rfind(L"--timeout=", 0) == 0) {
            const double seconds = _wtof(arg.c_str() + 10);
            if (seconds <= 0) return usage();
            g_timeoutMs = static_cast<DWORD>(seconds * 1000);
        } else {
            steps.push_back(arg);
        }
    }
    LocalFree(argv);
    if (steps.empty()) return usage();

    for (const std::wstring& step : steps) {
        const size_t eq = step.find(L'=');
        const std::wstring verb = step.substr(0, eq);
        const std::wstring value = eq == std::wstring::npos ? L"" : step.substr(eq + 1);
        Outcome outcome;
        if (verb == L"window" && !value.empty()) outcome = stepWindow(value);
        else if (verb == L"child" && !value.empty()) outcome = stepChild(value);
        else if (verb == L"box" && (eq == std::wstring::npos || !value.empty()))
            outcome = stepBox(value);
        else if (verb == L"answers" && !value.empty()) outcome = stepAnswers(value);
        else if (verb == L"press" && !value.empty()) outcome = stepPress(toUtf8(value));
        else if (verb == L"close" && !value.empty()) outcome = stepClose(value);
        else if (verb == L"probe" && !value.empty()) outcome = stepProbe(value);
        else if (verb == L"endsession" && !value.empty()) outcome = stepEndSession(value);
        else if (verb == L"gone" && !value.empty()) outcome = stepGone(value);
        else if (verb == L"windows" && eq == std::wstring::npos) outcome = stepWindows();
        else if (verb == L"file" && !value.empty()) outcome = stepFile(value);
        else if (verb == L"pointer" && eq == std::wstring::npos) outcome = stepPointer();
        else if (verb == L"start" && !value.empty()) outcome = stepStart(value);
        else if (verb == L"painted" && !value.empty()) outcome = stepPainted(value);
        else if (verb == L"pause" && eq == std::wstring::npos) outcome = stepPause();
        else if (verb == L"exited" && eq == std::wstring::npos) outcome = stepExited();
        else if (verb == L"watch" && eq == std::wstring::npos) outcome = stepWatch();
        else return usage();
        if (outcome != kDone) {
            stepWindows();  // what was on the screen instead
            return outcome;
        }
    }
    return 0;
}
