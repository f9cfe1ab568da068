// Every owning and scope type the Win32 layer holds: one move-only owner for
// each kind of handle, so that no early return can leak one, and the scopes
// that a paint or a selected GDI object must be left by.
#pragma once

#include <windows.h>

#include <type_traits>
#include <utility>

#include "platform/win32/system/process_end.h"

namespace platform::win32 {

template <class H, auto Close>
class Unique {
public:
    Unique() = default;
    explicit Unique(H handle) : handle_(handle) {}
    Unique(Unique&& other) noexcept : handle_(other.release()) {}
    Unique& operator=(Unique&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    ~Unique() { reset(); }

    H get() const { return handle_; }
    explicit operator bool() const { return !isEmpty(handle_); }

    // For a function that hands its handle back through a pointer: whatever
    // was held is closed first.
    H* put() {
        reset();
        return &handle_;
    }

    H release() { return std::exchange(handle_, H{}); }
    void reset(H handle = H{}) {
        if (!isEmpty(handle_)) {
            // A failure is often reported after its cleanup has run; closing
            // must not overwrite the code the caller is about to read.
            const DWORD code = GetLastError();
            Close(handle_);
            SetLastError(code);
        }
        handle_ = handle;
    }

private:
    // CreateFileW and FindFirstFileExW report failure as INVALID_HANDLE_VALUE,
    // most other functions as null; neither may be closed.
    static bool isEmpty(H handle) {
        if constexpr (std::is_pointer_v<H>)
            return handle == nullptr || handle == reinterpret_cast<H>(-1);
        else
            return handle == H{};
    }

    H handle_{};
};

// Anything CloseHandle ends: files, the single-instance mutex, a process.
using UniqueHandle = Unique<HANDLE, &CloseHandle>;
using UniqueFile = UniqueHandle;
using UniqueFind = Unique<HANDLE, &FindClose>;
using UniqueKey = Unique<HKEY, &RegCloseKey>;
using UniqueLocal = Unique<HLOCAL, &LocalFree>;
using UniqueWindow = Unique<HWND, &DestroyWindow>;

using UniqueFont = Unique<HFONT, &DeleteObject>;
using UniqueBrush = Unique<HBRUSH, &DeleteObject>;

// A thread that is waited for before its handle is closed, so that on every
// path what it works on, which is its caller's, outlives it. Each starts in
// runOwnThread, as a thread of the program's own.
class JoinedThread {
public:
    JoinedThread(LPTHREAD_START_ROUTINE run, void* context)
        : start_{run, context},
          handle_(CreateThread(nullptr, 0, runOwnThread, &start_, 0, nullptr)) {}
    ~JoinedThread() {
        if (handle_) WaitForSingleObject(handle_.get(), INFINITE);
    }
    JoinedThread(const JoinedThread&) = delete;
    JoinedThread& operator=(const JoinedThread&) = delete;

    HANDLE get() const { return handle_.get(); }
    explicit operator bool() const { return static_cast<bool>(handle_); }

private:
    ThreadStart start_;  // first: the thread reads it from its start
    UniqueHandle handle_;
};

inline void releaseScreenDc(HDC dc) { ReleaseDC(nullptr, dc); }
// GetDC(nullptr): the whole screen, for measuring and for its pixel density.
using ScreenDc = Unique<HDC, &releaseScreenDc>;

// BeginPaint and EndPaint as one scope, so no path out of a paint handler
// leaves the window's update region unvalidated.
class PaintScope {
public:
    explicit PaintScope(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &paint_)) {}
    ~PaintScope() { EndPaint(hwnd_, &paint_); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

    HDC dc() const { return dc_; }
    const RECT& area() const { return paint_.rcPaint; }

private:
    HWND hwnd_;
    PAINTSTRUCT paint_{};
    HDC dc_;
};

// SelectObject for one scope: the object that was selected before goes back
// in at the end, as a device context must be left.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~SelectedObject() {
        if (previous_) SelectObject(dc_, previous_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace platform::win32
