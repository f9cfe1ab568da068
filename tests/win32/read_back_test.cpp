// The copy's digest and its read-back from the disk, against the sandbox's
// file system. Under Wine the unbuffered handle is granted and marked so,
// but its reads still come through the host's page cache.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/digest.h"
#include "platform/win32/files/files.h"
#include "platform/win32/files/read_back.h"
#include "platform/win32/handles.h"
#include "platform/win32/system/errors.h"
#include "platform/win32/system/text.h"

namespace {

using platform::win32::toWide;

std::wstring longForm(const std::string& path) { return L"\\\\?\\" + toWide(path); }

void writeFile(const std::string& path, const std::string& bytes) {
    const platform::win32::UniqueFile file(CreateFileW(longForm(path).c_str(), GENERIC_WRITE, 0,
                                                       nullptr, CREATE_ALWAYS,
                                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << path;
    DWORD written = 0;
    WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ASSERT_EQ(written, bytes.size());
}

// A file of `size` bytes that holds nothing but its last byte, 'x': the file
// system stores no blocks for the rest.
void writeSparseFile(const std::string& path, long long size) {
    const platform::win32::UniqueFile file(CreateFileW(longForm(path).c_str(), GENERIC_WRITE, 0,
                                                       nullptr, CREATE_ALWAYS,
                                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << path;
    DWORD ignored = 0;
    DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER last;
    last.QuadPart = size - 1;
    ASSERT_TRUE(SetFilePointerEx(file.get(), last, nullptr, FILE_BEGIN));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), "x", 1, &written, nullptr));
}

platform::Digest digestOf(const std::string& bytes) {
    return platform::DigestBuilder::of(bytes.data(), bytes.size(),
                                       platform::chunkHashOfThisProcessor());
}

std::string content(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) % 251);
    return bytes;
}

// A file system that takes only buffered opens, as some network and
// removable ones do.
platform::Result<platform::win32::UniqueHandle> refuseReopenUnbuffered(HANDLE file,
                                                                      bool unbuffered) {
    if (unbuffered) return std::unexpected(platform::win32::systemError(ERROR_INVALID_PARAMETER));
    return platform::win32::reopenToRead(file, false);
}

// A file system that takes the unbuffered open and refuses its reads: the
// "file" it opens is a folder, which no read is done on (ERROR_INVALID_FUNCTION).
// For the copy's proof alone, which reads to the size written, not the size
// the handle gives.
platform::Result<platform::win32::UniqueHandle> refuseUnbufferedReads(HANDLE file,
                                                                     bool unbuffered) {
    if (!unbuffered) return platform::win32::reopenToRead(file, false);
    platform::win32::UniqueHandle folder(CreateFileW(
        L"C:\\g6readback", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder) return std::unexpected(platform::win32::systemError(GetLastError()));
    return folder;
}

// FileModeInformation as the kernel reports it for the handle.
ULONG modeOf(HANDLE file) {
    struct IoStatus {
        LONG_PTR status;
        ULONG_PTR information;
    } io{};
    using Query = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    constexpr int kFileModeInformation = 16;
    ULONG mode = 0;
    if (!query || query(file, &io, &mode, sizeof mode, kFileModeInformation) != 0) return ~0u;
    return mode;
}
constexpr ULONG kNoIntermediateBuffering = 0x00000008;  // FILE_NO_INTERMEDIATE_BUFFERING

class ReadBackTest : public testing::Test {
protected:
    void SetUp() override {
        dir = std::string("C:\\g6readback\\") +
              testing::UnitTest::GetInstance()->current_test_info()->name();
        CreateDirectoryW(L"C:\\g6readback", nullptr);
        CreateDirectoryW(longForm(dir).c_str(), nullptr);
        CreateDirectoryW(longForm(at("G6JMR")).c_str(), nullptr);
    }
    void TearDown() override {
        for (const std::string& name : made) DeleteFileW(longForm(at(name)).c_str());
        RemoveDirectoryW(longForm(at("G6JMR")).c_str());
        RemoveDirectoryW(longForm(dir).c_str());
    }

    std::string at(const std::string& name) const { return dir + "\\" + name; }
    std::string make(const std::string& name, const std::string& bytes) {
        made.push_back(name);
        writeFile(at(name), bytes);
        return at(name);
    }

    platform::win32::Win32Files files{L"~g6copy~"};
    std::string dir;
    std::vector<std::string> made;
};

}  // namespace

namespace {

struct HashCase {
    size_t size;
    std::uint64_t hash;
    std::uint64_t got = 0;
};

DWORD WINAPI hashCases(void* context) {
    auto& cases = *static_cast<std::vector<HashCase>*>(context);
    for (HashCase& each : cases) {
        std::string bytes(each.size, '\0');
        for (size_t i = 0; i < each.size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
        each.got = platform::chunkHashOfThisProcessor()(bytes.data(), bytes.size());
    }
    return 0;
}

}  // namespace

// The 32-bit build's SSE2 hash is the reference's XXH3-64 (xxhsum -H3 of
// (i * 7) mod 251), on the main thread and on one of its own, whose stack the
// system aligns less than SSE2 wants.
TEST(ChunkHash, IsXxh3AsTheReferenceComputesItOnEveryThread) {
    ASSERT_TRUE(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE));
    const std::vector<HashCase> known = {
        {129, 0xb85222b83902b6e5}, {1000, 0xd1eb8367bf3294e7}, {1 << 20, 0x931fb38ab0469ad0}};
    std::vector<HashCase> onMain = known, onThread = known;
    hashCases(&onMain);
    { const platform::win32::JoinedThread thread(&hashCases, &onThread); }
    for (size_t i = 0; i < known.size(); ++i) {
        EXPECT_EQ(onMain[i].got, known[i].hash) << known[i].size;
        EXPECT_EQ(onThread[i].got, known[i].hash) << known[i].size;
    }
}

// Each read asks for whole sectors from a sector's start; the file's end,
// on a sector or not, cuts the last one short.
// A copy of more than one span is read back as it is written, by a thread of
// its own; its last span, and a copy that fits in one, once it is written.
TEST_F(ReadBackTest, TheCopysDigestMatchesItsReadBackFromTheDiskAtEverySize) {
    constexpr size_t kSpan = 32 << 20;
    const size_t sizes[] = {0,    1,    511,  512,  513,  4095,         4096,
                            4097, 1 << 20, (1 << 20) - 1, (1 << 20) + 1, 3 * (1 << 20) + 4097,
                            kSpan, kSpan + 1, 2 * kSpan + (1 << 20) + 511};
    for (const size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string bytes = content(size);
        const std::string source = make("G6Q.DAT", bytes);
        made.push_back("G6JMR\\G6Q.DAT");
        const auto copied = files.copyFile(source, at("G6JMR\\G6Q.DAT"));
        ASSERT_TRUE(copied);
        EXPECT_EQ(copied->digest, digestOf(bytes));  // of the source as the copy read it
        ASSERT_TRUE(copied->readBack);
        EXPECT_TRUE(copied->readBack->same);
        EXPECT_EQ(copied->readBack->cachedBecause, "");  // unbuffered

        // Read back once more after the move, as the elevated copy's are.
        const auto back = files.readBack(at("G6JMR\\G6Q.DAT"), copied->digest);
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->same);
        EXPECT_EQ(back->cachedBecause, "");

        // The source read once more, through a held handle, gives the same.
        auto held = files.holdForReading(source);
        ASSERT_TRUE(held);
        (*held)->startDigest();
        EXPECT_EQ((*held)->digest(), copied->digest);
    }
}

TEST_F(ReadBackTest, AnyOtherByteOrSizeIsNotTheSame) {
    const std::string bytes = content(2 * (1 << 20) + 5);
    const std::string copy = make("copy", bytes);
    std::string changed = bytes;
    changed[(1 << 20) + 3] ^= 1;  // in the second read
    EXPECT_EQ(files.readBack(copy, digestOf(changed)).value().same, false);
    EXPECT_EQ(files.readBack(copy, digestOf(bytes.substr(1))).value().same, false);
    EXPECT_EQ(files.readBack(copy, digestOf(bytes + '\0')).value().same, false);
    const auto missing = files.readBack(at("missing"), digestOf(bytes));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().number, platform::kFileNotFound);
}

TEST_F(ReadBackTest, ReadsAFilePastFourGiBToItsLastByte) {
    for (const long long size : {(1LL << 32) - 1, (1LL << 32) + 1}) {
        SCOPED_TRACE(size);
        made.push_back("sparse");
        writeSparseFile(at("sparse"), size);
        // Zeros but for the last byte.
        const platform::ChunkHash hash = platform::chunkHashOfThisProcessor();
        constexpr long long kChunk = platform::kDigestChunk;
        std::string chunk(kChunk, '\0');
        const std::uint64_t zeros = hash(chunk.data(), chunk.size());
        platform::DigestBuilder expected;
        for (long long at = 0; at < size; at += kChunk) {
            const size_t length = static_cast<size_t>(std::min(kChunk, size - at));
            if (at + kChunk < size) {
                expected.addChunk(zeros, length);
                continue;
            }
            chunk.resize(length);
            chunk.back() = 'x';
            expected.addChunk(hash(chunk.data(), length), length);
        }

        const auto read = platform::win32::digestFromDisk(longForm(at("sparse")));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->digest, expected.finish());
        EXPECT_EQ(read->cachedBecause, "");
        DeleteFileW(longForm(at("sparse")).c_str());
    }
}

TEST_F(ReadBackTest, TheReadBacksHandleIsOpenedWithoutIntermediateBuffering) {
    const std::string copy = make("copy", "questions");
    const auto opened = platform::win32::openForReadBack(longForm(copy));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->cachedBecause, "");
    EXPECT_EQ(modeOf(opened->file.get()) & kNoIntermediateBuffering, kNoIntermediateBuffering);
}

TEST_F(ReadBackTest, WhereUnbufferedOpensAreRefusedItReadsThroughTheCacheAndSaysWhy) {
    const std::string bytes = content(5 * 4096 + 7);
    const std::string copy = make("copy", bytes);
    const auto opened = platform::win32::openForReadBack(longForm(copy), &refuseReopenUnbuffered);
    ASSERT_TRUE(opened);
    EXPECT_EQ(modeOf(opened->file.get()) & kNoIntermediateBuffering, 0u);
    EXPECT_NE(opened->cachedBecause.find("87"), std::string::npos) << opened->cachedBecause;

    const auto read = platform::win32::digestFromDisk(longForm(copy), &refuseReopenUnbuffered);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->digest, digestOf(bytes));
    EXPECT_EQ(read->cachedBecause, opened->cachedBecause);

    // A file that is not there is no refusal to fall back from.
    const auto missing =
        platform::win32::digestFromDisk(longForm(at("missing")), &refuseReopenUnbuffered);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().number, platform::kFileNotFound);
}

// The copy's own proof: the file it writes, opened anew by its handle.
TEST_F(ReadBackTest, TheCopysProofReadsThroughItsOwnHandleWithoutIntermediateBuffering) {
    made.push_back("copy");
    const platform::win32::UniqueFile written(CreateFileW(longForm(at("copy")).c_str(),
                                                          GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                                          nullptr));
    ASSERT_TRUE(written);
    const auto opened = platform::win32::reopenForReadBack(written.get());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->cachedBecause, "");
    EXPECT_EQ(modeOf(opened->file.get()) & kNoIntermediateBuffering, kNoIntermediateBuffering);

    const auto refused = platform::win32::reopenForReadBack(written.get(), &refuseReopenUnbuffered);
    ASSERT_TRUE(refused);
    EXPECT_EQ(modeOf(refused->file.get()) & kNoIntermediateBuffering, 0u);
    EXPECT_NE(refused->cachedBecause.find("87"), std::string::npos) << refused->cachedBecause;
}

// Spans proven while the rest is written, and through the cache, saying why,
// where the file system will not be opened or read unbuffered.
TEST_F(ReadBackTest, TheCopysProofGivesTheDigestOfWhatWasWritten) {
    const std::string bytes = content(2 * (32 << 20) + 3 * (1 << 20) + 511);
    for (const platform::win32::ReopenFunction reopen :
         {&platform::win32::reopenToRead, &refuseReopenUnbuffered, &refuseUnbufferedReads}) {
        made.push_back("copy");
        const platform::win32::UniqueFile written(CreateFileW(
            longForm(at("copy")).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
            FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(written);
        platform::win32::CopyProof proof(written.get(), static_cast<long long>(bytes.size()),
                                         reopen);
        for (size_t at = 0; at < bytes.size(); at += 1 << 20) {
            const DWORD piece = static_cast<DWORD>(std::min<size_t>(1 << 20, bytes.size() - at));
            DWORD done = 0;
            ASSERT_TRUE(WriteFile(written.get(), bytes.data() + at, piece, &done, nullptr));
            proof.written(static_cast<long long>(at + piece));
        }
        ASSERT_TRUE(FlushFileBuffers(written.get()));
        const auto back = proof.finish(static_cast<long long>(bytes.size()));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->digest, digestOf(bytes));
        EXPECT_EQ(back->cachedBecause.empty(), reopen == &platform::win32::reopenToRead)
            << back->cachedBecause;
    }
}
