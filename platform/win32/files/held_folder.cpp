// The kernel's functions take a root handle where the Win32 ones take a path
// from the drive's root; these are the few the elevated copy needs.
#include "platform/win32/files/held_folder.h"

#include <windows.h>
#include <winternl.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32/files/api_path.h"
#include "platform/win32/system/errors.h"
#include "platform/win32/system/growing_buffer.h"

namespace platform::win32 {

namespace {

// Turns the kernel's status into the matching Win32 code, so callers see one kind of error
// whichever interface failed.
std::unexpected<Error> statusFailure(NTSTATUS status) {
    return failure(RtlNtStatusToDosError(status));
}

// Borrows the text instead of copying it: the characters must outlive the result. The lengths are
// in bytes and no terminator is needed, so "abc" gives 6.
UNICODE_STRING counted(std::wstring_view text) {
    UNICODE_STRING counted;
    counted.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    counted.MaximumLength = counted.Length;
    counted.Buffer = const_cast<wchar_t*>(text.data());
    return counted;
}

// Names longer than a UNICODE_STRING holds, or that would leave the folder.
bool isOneName(std::wstring_view name) {
    // The length field is a 16-bit count of bytes: 32766 characters make 65532 and fit, while
    // 32768 would wrap to 0. The colon is refused because it would name a stream or a drive. An
    // empty name passes, since openInFolder uses it to reopen the folder itself.
    return name.size() < 32767 && name.find_first_of(L"\\/:") == std::wstring_view::npos &&
           name != L"." && name != L"..";
}

}  // namespace

Result<UniqueHandle> openInFolder(HANDLE folder, std::wstring_view name, ACCESS_MASK access,
                                  ULONG share, ULONG disposition, ULONG options) {
    if (!isOneName(name)) return failure(ERROR_INVALID_NAME);
    UNICODE_STRING objectName = counted(name);
    OBJECT_ATTRIBUTES attributes;
    // The attributes only point to objectName, and that only to the caller's text, so all three
    // must live until NtCreateFile returns.
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE opened = nullptr;
    // SYNCHRONIZE is added because FILE_SYNCHRONOUS_IO_NONALERT requires it.
    // FILE_OPEN_REPARSE_POINT opens a link itself and not what it leads to.
    const NTSTATUS status =
        NtCreateFile(&opened, access | SYNCHRONIZE, &attributes, &io, nullptr,
                     FILE_ATTRIBUTE_NORMAL, share, disposition,
                     options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status < 0) return statusFailure(status);
    return UniqueHandle(opened);
}

bool deleteThroughHandle(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition);
}

Status renameInFolder(HANDLE file, HANDLE folder, std::wstring_view name) {
    // isOneName lets an empty name through, which is no name to give a file.
    if (name.empty() || !isOneName(name)) return failure(ERROR_INVALID_NAME);
    // The structure ends in the name, its first character inside it.
    const size_t bytes = sizeof(FILE_RENAME_INFORMATION) + name.size() * sizeof(wchar_t);
    // Rounded up to whole DWORDs: 34 bytes become 9 DWORDs, or 36 bytes, where plain division
    // would leave the last two characters' end outside.
    std::vector<DWORD> buffer((bytes + sizeof(DWORD) - 1) / sizeof(DWORD));  // as entriesOf's
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    // With a root handle the new name is taken relative to that folder, so no path is looked up
    // again.
    rename->RootDirectory = folder;
    rename->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
    name.copy(rename->FileName, name.size());
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = NtSetInformationFile(file, &io, rename, static_cast<ULONG>(bytes),
                                                 FileRenameInformation);
    if (status < 0) return statusFailure(status);
    return {};
}

Result<std::vector<FolderEntry>> entriesOf(HANDLE folder) {
    std::vector<FolderEntry> entries;
    // DWORD-aligned, as the entries are.
    std::vector<DWORD> buffer(16 * 1024);
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    // The first call starts the listing over, wherever an earlier one through this handle stopped;
    // the later ones go on from there, a buffer of entries at a time.
    for (auto kind = FileIdBothDirectoryRestartInfo;; kind = FileIdBothDirectoryInfo) {
        if (!GetFileInformationByHandleEx(folder, kind, buffer.data(),
                                          static_cast<DWORD>(buffer.size() * sizeof(DWORD)))) {
            // Running out of entries is the normal end. After any other error the names gathered
            // so far are dropped, so a caller never takes a partial list for a whole one.
            if (GetLastError() == ERROR_NO_MORE_FILES) return entries;
            return lastFailure();
        }
        for (size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + at);
            const std::wstring_view name(entry->FileName,
                                         entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..")
                entries.push_back({std::wstring(name), entry->FileAttributes});
            // Offsets count from the current entry, not from the buffer's start; 0 marks the last
            // entry in this buffer, not in the folder.
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
}

namespace {

// The name the object manager has for it: \Device\HarddiskVolume3\... on
// Windows, \??\C:\... under Wine, whatever its length.
std::optional<std::wstring> objectNameOf(HANDLE handle) {
    constexpr size_t kBytes =
        sizeof(OBJECT_NAME_INFORMATION) + kLongestPathUnits * sizeof(wchar_t) * 2;
    // Both parts of kBytes are multiples of 4, so the division loses nothing and the size passed
    // below is the buffer's own.
    std::vector<DWORD> buffer(kBytes / sizeof(DWORD));  // one vector type for every buffer
    ULONG returned = 0;
    const NTSTATUS status = NtQueryObject(handle, ObjectNameInformation, buffer.data(),
                                          static_cast<ULONG>(kBytes), &returned);
    if (status < 0) return std::nullopt;
    const auto* info = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer.data());
    // The name points into the local buffer, so it is copied out before that goes.
    return std::wstring(info->Name.Buffer, info->Name.Length / sizeof(wchar_t));
}

}  // namespace

bool isAt(HANDLE handle, const std::wstring& path) {
    if (path.size() < 3 || path[1] != L':' || path[2] != L'\\') return false;
    // What the system resolved the name to: where a link on the way was not
    // told as a reparse point (Wine's links), this is where it shows.
    auto final = fillByLength([&](wchar_t* buffer, DWORD size) {
        return GetFinalPathNameByHandleW(handle, buffer, size,
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    // A final path settles it either way; the object manager's name is asked for only when there
    // is none.
    if (final) return sameNameIgnoringCase(withoutExtendedPrefix(std::move(*final)), path);
    // The same resolved name, as the object manager has it.
    const auto name = objectNameOf(handle);
    if (!name) return false;
    if (sameNameIgnoringCase(*name, LR"(\??\)" + path)) return true;
    // For C:\a\b the drive "C:" may map to \Device\HarddiskVolume3; joined with "\a\b", the path
    // without its first two characters, that gives the name to compare.
    const wchar_t drive[] = {path[0], L':', L'\0'};
    wchar_t device[MAX_PATH];
    if (QueryDosDeviceW(drive, device, MAX_PATH) == 0) return false;
    return sameNameIgnoringCase(*name, device + path.substr(2));
}

// Does its best only: if the file can't be opened again, or the change fails, the attribute stays
// off and no one is told.
ReadOnlyCleared::~ReadOnlyCleared() {
    if (!reopen_) return;
    const UniqueHandle target = reopen_();
    FILE_BASIC_INFO basic{};  // times of 0: left as they are
    basic.FileAttributes = attributes_;
    if (target) SetFileInformationByHandle(target.get(), FileBasicInfo, &basic, sizeof basic);
}

Result<ReadOnlyCleared> ReadOnlyCleared::from(HANDLE target, const std::wstring& path,
                                              Reopen reopen) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(target, &info)) return lastFailure();
    const DWORD attributes = info.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return failure(ERROR_ACCESS_DENIED);
    // The empty guard counts as success, and its destructor does nothing.
    if (!(attributes & FILE_ATTRIBUTE_READONLY)) return ReadOnlyCleared{};
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !isAt(target, path))
        return failure(ERROR_ACCESS_DENIED);
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
    // An attribute value of 0 means "leave as is" to the system: a file with READONLY alone would
    // come to 0 here and stay read-only.
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(target, FileBasicInfo, &basic, sizeof basic))
        return lastFailure();
    // Armed only now that the attribute is off, so no earlier return puts anything back. The whole
    // old value is kept, not just the one bit.
    ReadOnlyCleared cleared;
    cleared.reopen_ = std::move(reopen);
    cleared.attributes_ = attributes;
    return cleared;
}

}  // namespace platform::win32
