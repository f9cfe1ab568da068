// Behaviour common to the setup's top-level windows.
#include "platform/win32/form_window.h"

#include <algorithm>
#include <cmath>

#include "platform/win32/label.h"
#include "platform/win32/paint_scope.h"
#include "platform/win32/screen.h"
#include "platform/win32/text.h"
#include "platform/win32/timer.h"

namespace platform::win32 {

namespace {

// A twip is 1/1440 inch, so a pixel is 15 twips at 96 dpi and 12 at 120.
float twipsPerPixel(int dpi) { return 1440.0f / static_cast<float>(dpi); }
// Rounds to the nearest pixel rather than cutting off: 100 twips at 96 dpi are 6.67 pixels and
// become 7.
int toPixelsX(float twips) {
    return static_cast<int>(std::lround(twips / twipsPerPixel(screenDpiX())));
}
int toPixelsY(float twips) {
    return static_cast<int>(std::lround(twips / twipsPerPixel(screenDpiY())));
}

HCURSOR cursorFor(MousePointer pointer) {
    return LoadCursorW(nullptr, pointer == MousePointer::Hourglass ? IDC_WAIT : IDC_ARROW);
}

}  // namespace

FormWindow::FormWindow(HBRUSH background, int showCommand)
    : background_(background), showCommand_(showCommand) {}

// The window goes first, while labels and timers are still registered; then those are detached, as
// they may outlive this object. A modal loop still waiting is told to end, since it must not touch
// the object again.
FormWindow::~FormWindow() {
    unload();
    for (WindowLabel* label : labels_) label->detach();
    for (auto& [id, timer] : timers_) timer->detach();
    if (modalDone_) *modalDone_ = true;
}

int FormWindow::clientWidth() const {
    RECT client{};
    if (hwnd()) GetClientRect(hwnd(), &client);
    return client.right - client.left;
}

void FormWindow::setCaption(const std::string& caption) {
    if (hwnd()) SetWindowTextW(hwnd(), toWide(caption).c_str());
}

void FormWindow::setOuterSize(float widthTwips, float heightTwips) {
    if (!hwnd()) return;
    SetWindowPos(hwnd(), nullptr, 0, 0, toPixelsX(widthTwips), toPixelsY(heightTwips),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Frame and title bar included, in twips; 0 where there is no window.
float FormWindow::outerWidth() const {
    RECT outer{};
    if (hwnd()) GetWindowRect(hwnd(), &outer);
    return static_cast<float>(outer.right - outer.left) * twipsPerPixel(screenDpiX());
}

float FormWindow::outerHeight() const {
    RECT outer{};
    if (hwnd()) GetWindowRect(hwnd(), &outer);
    return static_cast<float>(outer.bottom - outer.top) * twipsPerPixel(screenDpiY());
}

void FormWindow::setOuterPosition(float leftTwips, float topTwips) {
    if (!hwnd()) return;
    SetWindowPos(hwnd(), nullptr, toPixelsX(leftTwips), toPixelsY(topTwips), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormWindow::setMousePointer(MousePointer pointer) {
    pointer_ = pointer;
    // WM_SETCURSOR comes only when the mouse moves; the user should see the
    // change without moving it.
    if (hwnd() && cursorInClientArea()) SetCursor(cursorFor(pointer));
}

bool FormWindow::cursorInClientArea() const {
    POINT at;
    if (!GetCursorPos(&at)) return false;
    // Not WindowFromPoint, which passes over a disabled window, as this one is
    // while a modal window is up.
    if (ChildWindowFromPointEx(GetDesktopWindow(), at, CWP_SKIPINVISIBLE) != hwnd()) return false;
    // The window was matched with its frame and title bar, where this pointer does not apply, so
    // the point is checked against the client area too.
    RECT client;
    GetClientRect(hwnd(), &client);
    ScreenToClient(hwnd(), &at);
    return PtInRect(&client, at);
}

void FormWindow::repaint() {
    if (hwnd())
        RedrawWindow(hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void FormWindow::showModeless() {
    if (!hwnd()) return;
    ShowWindow(hwnd(), showCommand_);
    UpdateWindow(hwnd());
}

// Runs a message loop of its own and returns only when the window is destroyed, the program is
// quitting or GetMessageW fails.
void FormWindow::showModal() {
    if (!hwnd()) return;
    const HWND owner = GetWindow(hwnd(), GW_OWNER);
    // An owner that is already disabled is left alone and not remembered, so that closing this
    // window does not enable what something else disabled.
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        disabledOwner_ = owner;
    }
    // On the stack, not a member: a dispatched message may delete this object, and the loop must
    // still be able to read the flag.
    bool done = false;
    modalDone_ = &done;
    ShowWindow(hwnd(), SW_SHOW);
    SetForegroundWindow(hwnd());
    UpdateWindow(hwnd());

    MSG message;
    while (!done) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) PostQuitMessage(static_cast<int>(message.wParam));  // for the outer loop
        if (got == 0 || got == -1) break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Once done is set the window, and perhaps this object, is gone.
    if (!done) {
        // The loop ended with the window still there. The pointer must not outlive `done`, or a
        // later onDestroyed would write into a stack frame that is gone.
        modalDone_ = nullptr;
        enableOwner();
    }
}

// Forgets the owner once enabled, so unload, onDestroyed and showModal can each call this, in any
// order, without enabling it twice.
void FormWindow::enableOwner() {
    if (disabledOwner_) EnableWindow(disabledOwner_, TRUE);
    disabledOwner_ = nullptr;
}

void FormWindow::unload() {
    if (!hwnd()) return;
    // The owner first: with it still disabled, Windows would hand activation
    // to some other program's window instead of back to it.
    enableOwner();
    DestroyWindow(hwnd());
}

// Ends the loop in showModal, then drops the pointer so that the destructor does not write to the
// flag after showModal has returned.
void FormWindow::onDestroyed() {
    enableOwner();
    if (modalDone_) *modalDone_ = true;
    modalDone_ = nullptr;
}

MessageResult FormWindow::messageBox(const std::string& text, const std::string& title,
                                     MessageStyle style) {
    switch (MessageBoxW(hwnd(), toWide(text).c_str(), toWide(title).c_str(),
                        static_cast<UINT>(style))) {
        case IDOK:
            return MessageResult::Ok;
        case IDCANCEL:
            return MessageResult::Cancel;
        default:
            return MessageResult::Other;
    }
}

// Labels are painted in the order they were added, so a later one lies over an earlier one.
void FormWindow::addLabel(WindowLabel* label) { labels_.push_back(label); }

void FormWindow::removeLabel(WindowLabel* label) { std::erase(labels_, label); }

void FormWindow::invalidate(const RECT& area) {
    if (hwnd()) InvalidateRect(hwnd(), &area, FALSE);
}

// Ids count up and are not reused, so a WM_TIMER still queued for a stopped timer cannot reach a
// newer one. With an interval of 0 or less the timer is registered but does not tick.
UINT_PTR FormWindow::startTimer(WindowTimer* timer, int intervalMs) {
    const UINT_PTR id = ++lastTimerId_;
    timers_[id] = timer;
    if (hwnd() && intervalMs > 0) SetTimer(hwnd(), id, static_cast<UINT>(intervalMs), nullptr);
    return id;
}

// KillTimer leaves WM_TIMER messages already posted in the queue; with the entry erased,
// handleMessage ignores them.
void FormWindow::stopTimer(UINT_PTR id) {
    timers_.erase(id);
    if (hwnd()) KillTimer(hwnd(), id);
}

bool FormWindow::setCursorFor(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    // The hit code is signed: HTERROR is -2 but arrives in the low word as 65534, and without the
    // cast would not match below.
    const int hit = static_cast<short>(LOWORD(lParam));
    if (hit == HTCLIENT) {
        SetCursor(cursorFor(pointer_));
        return true;
    }
    // Over a disabled window the hit test is HTERROR; the default handling
    // beeps at a click, and then the hourglass goes back up.
    if (hit == HTERROR && pointer_ == MousePointer::Hourglass) {
        DefWindowProcW(hwnd, WM_SETCURSOR, wParam, lParam);
        SetCursor(cursorFor(pointer_));
        return true;
    }
    // Borders and title bar are left to the default handling, which shows the sizing arrows there.
    return false;
}

void FormWindow::paint(HWND hwnd) {
    const PaintScope paint(hwnd);
    if (!paint.dc()) return;
    FillRect(paint.dc(), &paint.area(), background_);
    for (const WindowLabel* label : labels_) label->paint(paint.dc());
}

LRESULT FormWindow::handleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT fills the background under the labels
        case WM_PAINT:
            paint(hwnd);
            return 0;
        case WM_SETCURSOR:
            // TRUE tells Windows that the cursor is set; going on to DefWindowProcW could replace
            // it.
            if (setCursorFor(hwnd, wParam, lParam)) return TRUE;
            break;
        case WM_TIMER: {
            const auto found = timers_.find(wParam);
            if (found == timers_.end()) return 0;
            // A copy: the handler may unload the window or end the timer.
            const Handler tick = found->second->handler();
            // Nothing of this object may be used after the call, as the handler may have deleted
            // it.
            if (tick) tick();
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace platform::win32
