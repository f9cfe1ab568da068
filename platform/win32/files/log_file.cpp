#include "platform/win32/files/log_file.h"

#include <windows.h>

#include <utility>

#include "platform/win32/files/api_path.h"
#include "platform/win32/files/file_identity.h"
#include "platform/win32/files/files.h"
#include "platform/win32/files/held_folder.h"
#include "platform/win32/handles.h"
#include "platform/win32/system/errors.h"
#include "platform/win32/system/program_path.h"

namespace platform::win32 {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The log that is open, for the abnormal end, which may not use the heap to
// find it. Process-wide by nature: a fault on any thread writes there.
HANDLE volatile openLog = nullptr;

// Text put together in a buffer of the caller's, without the heap.
class Bytes {
public:
    Bytes(char* buffer, size_t room) : buffer_(buffer), room_(room) {}
    Bytes& operator<<(const char* text) {
        while (*text && size_ < room_) buffer_[size_++] = *text++;
        return *this;
    }
    Bytes& number(unsigned long value, size_t width) {
        char digits[12];
        size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < sizeof digits);
        for (; width > count && size_ < room_; --width) buffer_[size_++] = '0';
        while (count > 0 && size_ < room_) buffer_[size_++] = digits[--count];
        return *this;
    }
    Bytes& wide(const wchar_t* text) {
        const int made = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer_ + size_,
                                             static_cast<int>(room_ - size_), nullptr, nullptr);
        if (made > 0) size_ += static_cast<size_t>(made) - 1;  // without its NUL
        return *this;
    }
    size_t size() const { return size_; }

private:
    char* buffer_;
    size_t room_;
    size_t size_ = 0;
};

void stamp(Bytes& out, const SYSTEMTIME& time) {
    out.number(time.wYear, 4) << "-";
    out.number(time.wMonth, 2) << "-";
    out.number(time.wDay, 2) << " ";
    out.number(time.wHour, 2) << ":";
    out.number(time.wMinute, 2) << ":";
    out.number(time.wSecond, 2) << ".";
    out.number(time.wMilliseconds, 3) << " ";
}

// "2025-04-01 09:30:05.123 [1234] ": the process id tells apart the lines of
// two runs appending to one log.
size_t linePrefix(char* buffer, size_t room) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    Bytes out(buffer, room);
    stamp(out, now);
    out << "[";
    out.number(GetCurrentProcessId(), 1) << "] ";
    return out.size();
}

// One WriteFile for the whole line: with FILE_APPEND_DATA each write lands at
// the end as one piece, even where another run appends to the same file.
Status writeAll(HANDLE file, const char* bytes, size_t size) {
    DWORD written = 0;
    if (!WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr)) return lastFailure();
    if (written != size) return failure(ERROR_WRITE_FAULT);
    return {};
}

// Whether a line appended now would run on from the end of the file's last
// line. Read through a handle of its own: the log's may only append.
bool endsUnterminated(const std::wstring& name, long long size) {
    if (size == 0) return false;
    const UniqueFile file(CreateFileW(name.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return false;
    LARGE_INTEGER from;
    from.QuadPart = size >= 3 ? size - 3 : 0;
    char tail[3] = {};
    DWORD got = 0;
    if (!SetFilePointerEx(file.get(), from, nullptr, FILE_BEGIN) ||
        !ReadFile(file.get(), tail, sizeof tail, &got, nullptr) || got == 0)
        return false;
    const std::string_view end(tail, got);
    return !end.ends_with("\r\n") && end != std::string_view(kByteOrderMark);
}

// The first line of a run, or any after it: one that follows a line cut short
// starts on a line of its own.
Status appendStamped(HANDLE file, bool& breakFirst, const std::string& text) {
    char prefix[64];
    const size_t prefixSize = linePrefix(prefix, sizeof prefix);
    std::string line = breakFirst ? "\r\n" : "";
    line.append(prefix, prefixSize).append(text).append("\r\n");
    auto written = writeAll(file, line.data(), line.size());
    if (written) breakFirst = false;
    return written;
}

class Win32LogFile final : public LogFile {
public:
    Win32LogFile(UniqueFile file, bool breakFirst)
        : file_(std::move(file)), breakFirst_(breakFirst) {
        InterlockedExchangePointer(const_cast<void**>(&openLog), file_.get());
    }
    ~Win32LogFile() override {
        InterlockedCompareExchangePointer(const_cast<void**>(&openLog), nullptr, file_.get());
    }
    Win32LogFile(const Win32LogFile&) = delete;
    Win32LogFile& operator=(const Win32LogFile&) = delete;

    Status appendLine(const std::string& text) override {
        return appendStamped(file_.get(), breakFirst_, text);
    }

private:
    UniqueFile file_;
    bool breakFirst_;
};

// The program's own file, opened for no data at all.
UniqueFile openProgram() {
    const auto program = programPath();
    if (!program) return UniqueFile();
    return UniqueFile(CreateFileW(forApi(*program).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
}

// Whether the open log is one of these files, or the program itself.
bool isOffLimits(HANDLE log, const std::vector<std::string>& offLimits) {
    const auto identity = identityOf(log);
    if (!identity) return false;
    for (const std::string& path : offLimits) {
        const auto other = identityOf(path);
        if (other && identity->sameFileAs(*other)) return true;
    }
    const UniqueFile self = openProgram();
    const auto own = self ? identityOf(self.get()) : std::nullopt;
    return own && identity->sameFileAs(*own);
}

// A full name as its folder, with the separator, and the name in it without
// any stream (":x"): a stream of a file that is not there yet makes the file.
struct Place {
    std::wstring folder;
    std::wstring name;
};

std::optional<Place> placeOf(const std::wstring& full) {
    const size_t separator = full.find_last_of(L'\\');
    if (separator == std::wstring::npos || separator + 1 == full.size()) return std::nullopt;
    std::wstring name = full.substr(separator + 1);
    name.resize(std::min(name.size(), name.find(L':')));
    return Place{full.substr(0, separator + 1), std::move(name)};
}

std::optional<FileIdentity> folderIdentity(const std::wstring& folder) {
    const UniqueFile opened(CreateFileW(forApi(folder).c_str(), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
    if (!opened) return std::nullopt;
    return identityOf(opened.get());
}

// Whether `full` names one of these files, or the program, whether that is
// there or not: the same name, in any case, in the same folder by identity,
// so that no spelling of the folder (8.3, \\?\, another case) tells them apart.
bool namesOffLimits(const std::wstring& full, const std::vector<std::string>& offLimits) {
    const auto log = placeOf(full);
    if (!log) return false;
    std::optional<std::optional<FileIdentity>> logFolder;  // read once it is needed
    // No list of the others' names is made: each is looked at as it is found.
    const auto sameAsLog = [&](const std::wstring& other) {
        const auto place = placeOf(other);
        if (!place || !sameNameIgnoringCase(place->name, log->name)) return false;
        if (!logFolder) logFolder = folderIdentity(log->folder);
        if (!*logFolder) return false;  // no file can be made there
        const auto otherFolder = folderIdentity(place->folder);
        return otherFolder && (*logFolder)->sameFileAs(*otherFolder);
    };
    for (const std::string& path : offLimits)
        if (const auto other = fullPath(path); other && sameAsLog(*other)) return true;
    const auto program = programPath();
    return program && sameAsLog(*program);
}

// The log file as it was, or a new one that this run made: only a new one
// is opened for deletion, so that a log that was there stays as shared as
// ever, and is never taken away.
struct Opened {
    UniqueFile file;
    bool made;
};

// How long another run that has just made the log may hold it for deletion,
// until it has taken that run's first line.
constexpr DWORD kMadeByAnotherMs = 2000;
constexpr DWORD kMadeByAnotherPollMs = 20;

Result<Opened> openOrMake(const std::wstring& name) {
    constexpr DWORD kAccess = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES;
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const auto openExisting = [&] {
        return UniqueFile(CreateFileW(name.c_str(), kAccess, kShare, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    // Twice at most: a file that another made meanwhile is there the second time.
    for (int attempt = 0;; ++attempt) {
        UniqueFile file = openExisting();
        for (DWORD waited = 0; !file && GetLastError() == ERROR_SHARING_VIOLATION &&
                               waited < kMadeByAnotherMs;
             waited += kMadeByAnotherPollMs) {
            Sleep(kMadeByAnotherPollMs);
            file = openExisting();
        }
        if (file) return Opened{std::move(file), false};
        if (GetLastError() != ERROR_FILE_NOT_FOUND) return lastFailure();
        UniqueFile made(CreateFileW(name.c_str(), kAccess | DELETE, kShare, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (made) return Opened{std::move(made), true};
        if (GetLastError() != ERROR_FILE_EXISTS || attempt > 0) return lastFailure();
    }
}

// Only a log this run made: one that was there stays.
void removeMade(Opened& opened) {
    if (opened.made) (void)deleteThroughHandle(opened.file.get());
}

// The new log, once it is one, as shared as one that was there: a handle
// that may delete would keep another run, or an editor, from opening it.
// While the first is open no one can take the name away, so the second is
// the same file.
Result<UniqueFile> keepMade(Opened& opened, const std::wstring& name) {
    if (!opened.made) return std::move(opened.file);
    UniqueFile kept(CreateFileW(name.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!kept) return lastFailure();
    return kept;
}

}  // namespace

std::string timeStamp(int year, int month, int day, int hour, int minute, int second,
                      int milliseconds) {
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    time.wMilliseconds = static_cast<WORD>(milliseconds);
    char buffer[32];
    Bytes out(buffer, sizeof buffer);
    stamp(out, time);
    return std::string(buffer, out.size());
}

void appendToOpenLog(const wchar_t* line) {
    const HANDLE log = InterlockedCompareExchangePointer(const_cast<void**>(&openLog), nullptr,
                                                         nullptr);
    if (!log) return;
    char buffer[1024];
    const size_t prefixSize = linePrefix(buffer, sizeof buffer);
    Bytes out(buffer + prefixSize, sizeof buffer - prefixSize - 2);
    out.wide(line);
    size_t size = prefixSize + out.size();
    buffer[size++] = '\r';
    buffer[size++] = '\n';
    (void)writeAll(log, buffer, size);
}

Result<std::unique_ptr<LogFile>> Win32LogFiles::openForAppend(
    const std::string& path, const std::vector<std::string>& offLimits,
    const std::string& firstLine) {
    const auto full = typedPath(path);
    if (!full) return std::unexpected(full.error());
    const Error offLimitsError{0, 0, kLogIsOffLimits};
    // Before anything is made: a file made under the name of one that is
    // not there yet would be taken for it, copied as a source, found as the
    // game.
    if (namesOffLimits(*full, offLimits)) return std::unexpected(offLimitsError);
    const std::wstring name = forApi(*full);
    auto opened = openOrMake(name);
    if (!opened) return std::unexpected(opened.error());
    auto refused = [&](Error error) -> Result<std::unique_ptr<LogFile>> {
        removeMade(*opened);
        return std::unexpected(std::move(error));
    };
    // Before a byte is written: a log appended to a data file, the game or
    // this program would damage what the setup is there to install.
    if (isOffLimits(opened->file.get(), offLimits)) return refused(offLimitsError);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(opened->file.get(), &size)) return refused(lastFailure().error());
    if (size.QuadPart == 0) {
        if (auto marked = writeAll(opened->file.get(), kByteOrderMark, 3); !marked)
            return refused(marked.error());
    }
    bool breakFirst = endsUnterminated(name, size.QuadPart);
    if (auto written = appendStamped(opened->file.get(), breakFirst, firstLine); !written)
        return refused(written.error());
    auto kept = keepMade(*opened, name);
    if (!kept) return refused(kept.error());
    return std::unique_ptr<LogFile>(std::make_unique<Win32LogFile>(std::move(*kept), breakFirst));
}

}  // namespace platform::win32
