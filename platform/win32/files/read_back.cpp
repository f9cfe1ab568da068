#include "platform/win32/files/read_back.h"

#include <utility>

#include "platform/win32/system/errors.h"

namespace platform::win32 {

namespace {

// What a file system says where it cannot read a file unbuffered at all,
// as opposed to a fault of the file or the disk.
bool refusesUnbuffered(DWORD code) {
    return code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED ||
           code == ERROR_INVALID_FUNCTION;
}

// A multiple of any sector size there is, and the buffers' alignment too:
// VirtualAlloc aligns to 64 KiB. Each read asks for a whole chunk, the last
// as well; the file's end, sector or not, cuts it short.
constexpr DWORD kReadChunk = kDigestChunk;

// Reads at offsets: nothing else of the handle is relied on. A read that
// stops short before the size read at the start leaves the file shorter
// than that, which its digest then shows.
Result<Digest> digestOf(HANDLE file, const std::atomic<bool>* stop) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) return lastFailure();
    ParallelDigest digest(size.QuadPart);
    if (!digest) return failure(ERROR_NOT_ENOUGH_MEMORY);
    for (long long done = 0; done < size.QuadPart;) {
        char* const buffer = digest.next();
        if (stop && *stop) return failure(ERROR_OPERATION_ABORTED);
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(done);
        at.OffsetHigh = static_cast<DWORD>(done >> 32);
        DWORD got = 0;
        if (!ReadFile(file, buffer, kReadChunk, &got, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return lastFailure();
        }
        if (got > size.QuadPart - done) got = static_cast<DWORD>(size.QuadPart - done);
        if (got == 0) break;
        digest.digest(got);
        done += got;
        if (got < kReadChunk) break;
    }
    return digest.finish();
}

}  // namespace

UniqueFile openToRead(OpenFileFunction open, const std::wstring& name, DWORD flags) {
    return UniqueFile(open(name.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, flags | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

class ParallelDigest::Slot {
public:
    explicit Slot(char* buffer)
        : buffer_(buffer), go_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          done_(CreateEventW(nullptr, FALSE, FALSE, nullptr)), thread_(&run, this) {}
    ~Slot() {
        wait();
        quit_ = true;
        SetEvent(go_.get());
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    bool ready() const { return go_ && done_ && thread_; }
    char* buffer() const { return buffer_; }
    void start(DWORD size) {
        size_ = size;
        busy_ = true;
        SetEvent(go_.get());
    }
    // The chunk it was given, and its hash; false where it holds none.
    bool wait() {
        if (!busy_) return false;
        WaitForSingleObject(done_.get(), INFINITE);
        busy_ = false;
        return true;
    }
    DWORD size() const { return size_; }
    std::uint64_t hash() const { return hash_; }

private:
    static DWORD WINAPI run(void* self) {
        auto& slot = *static_cast<Slot*>(self);
        for (;;) {
            if (WaitForSingleObject(slot.go_.get(), INFINITE) != WAIT_OBJECT_0 || slot.quit_)
                return 0;
            slot.hash_ = Xxh64::of(slot.buffer_, slot.size_);
            SetEvent(slot.done_.get());
        }
    }

    char* buffer_;
    DWORD size_ = 0;
    std::uint64_t hash_ = 0;
    bool busy_ = false;
    bool quit_ = false;  // read only after `go_`, which orders it
    UniqueHandle go_;
    UniqueHandle done_;
    JoinedThread thread_;  // last: joined before the rest goes
};

ParallelDigest::ParallelDigest(long long size) {
    // Two where there is more than one chunk: one chunk is read while the
    // other is digested, and two measured as fast as four. One chunk alone
    // is digested on the caller's thread: under Wine a thread costs more to
    // start than a chunk to hash.
    unsigned chunks = size > static_cast<long long>(kDigestChunk) ? 2 : 1;
    buffers_ = VirtualAlloc(nullptr, chunks * kDigestChunk, MEM_COMMIT, PAGE_READWRITE);
    if (!buffers_ && chunks > 1) {
        chunks = 1;
        buffers_ = VirtualAlloc(nullptr, kDigestChunk, MEM_COMMIT, PAGE_READWRITE);
    }
    if (!buffers_ || chunks == 1) return;
    for (unsigned i = 0; i < chunks; ++i) {
        auto slot = std::make_unique<Slot>(static_cast<char*>(buffers_) + i * kDigestChunk);
        if (!slot->ready()) break;
        slots_[count_++] = std::move(slot);
    }
}

ParallelDigest::~ParallelDigest() {
    for (auto& slot : slots_) slot.reset();  // done with the buffers before they go
    if (buffers_) VirtualFree(buffers_, 0, MEM_RELEASE);
}

void ParallelDigest::collect(Slot& slot) {
    if (slot.wait()) digest_.addChunk(slot.hash(), slot.size());
}

char* ParallelDigest::next() {
    if (count_ == 0) return static_cast<char*>(buffers_);
    collect(*slots_[turn_]);
    return slots_[turn_]->buffer();
}

void ParallelDigest::digest(DWORD size) {
    if (count_ == 0) {
        digest_.addChunk(Xxh64::of(buffers_, size), size);
        return;
    }
    slots_[turn_]->start(size);
    turn_ = (turn_ + 1) % count_;
}

Digest ParallelDigest::finish() {
    // Oldest first: the chunks in the file's order.
    for (unsigned i = 0; i < count_; ++i) collect(*slots_[(turn_ + i) % count_]);
    return digest_.finish();
}

Result<ReadBackFile> openForReadBack(const std::wstring& name, OpenFileFunction open) {
    UniqueFile file = openToRead(open, name, FILE_FLAG_NO_BUFFERING);
    if (file) return ReadBackFile{std::move(file), {}};
    const DWORD code = GetLastError();
    if (!refusesUnbuffered(code)) return fileFailure(code);
    file = openToRead(open, name, 0);
    if (!file) return fileFailure(GetLastError());
    return ReadBackFile{std::move(file), systemMessage(code)};
}

Result<Digest> digestOfFile(HANDLE file, const std::atomic<bool>* stop) {
    return digestOf(file, stop);
}

Result<DiskDigest> digestFromDisk(const std::wstring& name, OpenFileFunction open) {
    auto opened = openForReadBack(name, open);
    if (!opened) return std::unexpected(opened.error());
    auto digest = digestOf(opened->file.get(), nullptr);
    // Some file systems take the unbuffered open and refuse its reads.
    if (!digest && opened->cachedBecause.empty() && refusesUnbuffered(digest.error().system)) {
        const UniqueFile file = openToRead(open, name, 0);
        if (!file) return fileFailure(GetLastError());
        opened->cachedBecause = digest.error().description;
        digest = digestOf(file.get(), nullptr);
    }
    if (!digest) return std::unexpected(digest.error());
    return DiskDigest{*digest, std::move(opened->cachedBecause)};
}

}  // namespace platform::win32
