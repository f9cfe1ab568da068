// One owner for every kind of system handle, so that no early return or
// exception can leak one. The kinds the program uses are named in handles.h.
#pragma once

#include <windows.h>

#include <type_traits>
#include <utility>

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

}  // namespace platform::win32
