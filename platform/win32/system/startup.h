// What the program settles before it does anything else: where DLLs may come
// from, whether anyone can see its windows, and that only one setup runs at a
// time.
#pragma once

#include <optional>
#include <utility>

#include <windows.h>

#include "platform/win32/handles.h"

namespace platform::win32 {

// From here on, DLLs load from the system folder only, never from the
// setup's own folder (a downloads folder, a shared stick) or the current one.
// Where the system lacks SetDefaultDllDirectories (Vista, 7 without
// KB2533623), only the current folder leaves the search.
void restrictDllSearchToSystem();

// Whether the process's window station is one a person sees: not so for a
// service, nor for the session a deployment engine runs installers in, where
// a box would wait for ever. Taken as visible where the system cannot say.
bool screenVisible();

// Held for the life of the process.
class SingleInstance {
public:
    // Empty while another setup runs in this session.
    static std::optional<SingleInstance> claim();

private:
    explicit SingleInstance(UniqueHandle mutex) : mutex_(std::move(mutex)) {}
    UniqueHandle mutex_;
};

}  // namespace platform::win32
