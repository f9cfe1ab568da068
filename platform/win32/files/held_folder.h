// Files reached through the handle of a folder held open, by their names in
// it: once the folder is checked, no name is looked up from the drive's root
// again, so nothing that turns a part of its path into a link meanwhile can
// send a file elsewhere.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/handles.h"

namespace platform::win32 {

// `name` (one name, no separator) in `folder`, never through a reparse point:
// NtCreateFile with `folder` as its root. `disposition` and `options` are
// NtCreateFile's (FILE_OPEN, FILE_CREATE, FILE_DIRECTORY_FILE, ...); an empty
// name opens `folder` itself again with the access asked for.
Result<UniqueHandle> openInFolder(HANDLE folder, std::wstring_view name, ACCESS_MASK access,
                                  ULONG share, ULONG disposition, ULONG options);

// Gives the open `file` the name `name` in `folder`, replacing a file there.
Status renameInFolder(HANDLE file, HANDLE folder, std::wstring_view name);

// The open `file` (opened with DELETE) gone as its last handle closes: through
// the handle, so that it is this file and no other that another program may
// have put under its name meanwhile. False where the system refuses.
bool deleteThroughHandle(HANDLE file);

struct FolderEntry {
    std::wstring name;
    DWORD attributes = 0;
};

// Every name in the folder, "." and ".." left out; `folder` open with
// FILE_LIST_DIRECTORY.
Result<std::vector<FolderEntry>> entriesOf(HANDLE folder);

// Whether the file or folder open as `handle` is the one at `path` (X:\...,
// compared as the file system compares names): its final path, or where the
// system gives none that long (Wine past MAX_PATH), its name in the object
// manager's form.
bool isAt(HANDLE handle, const std::wstring& path);

// A read-only attribute taken off a regular file (no folder, no reparse
// point) that is to be replaced, and put back unless done() is called, so a
// failed replacement leaves the old file as it was. Windows refuses to
// replace a read-only file; a set once copied from a CD keeps that attribute.
class ReadOnlyCleared {
public:
    // A function that opens the file again, and what it is given: a reference to
    // a callable that outlives this, not a std::function per caller.
    struct Reopen {
        UniqueHandle (*open)(const void* opener) = nullptr;
        const void* opener = nullptr;
        UniqueHandle operator()() const { return open(opener); }
        explicit operator bool() const { return open != nullptr; }
    };
    template <class Opener>
    static Reopen by(const Opener& opener) {
        return {[](const void* self) -> UniqueHandle {
                    return (*static_cast<const Opener*>(self))();
                },
                &opener};
    }

    ReadOnlyCleared() = default;
    ReadOnlyCleared(ReadOnlyCleared&& other) noexcept
        : reopen_(std::exchange(other.reopen_, {})), attributes_(other.attributes_) {}
    ReadOnlyCleared& operator=(ReadOnlyCleared&&) = delete;
    ~ReadOnlyCleared();

    // `target` open with FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, not
    // through a reparse point, as `path`; `reopen` opens it so again, to put
    // the attribute back (it must be closed for the replacement). A folder is
    // refused (ERROR_ACCESS_DENIED), and so is a read-only file that is a link
    // or is not at `path` (a Wine link): what it leads to is not the set's.
    static Result<ReadOnlyCleared> from(HANDLE target, const std::wstring& path, Reopen reopen);
    void done() { reopen_ = {}; }

private:
    Reopen reopen_;  // set only while the attribute is to be put back
    DWORD attributes_ = 0;
};

}  // namespace platform::win32
