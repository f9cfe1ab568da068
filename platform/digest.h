// What a file's bytes come to, taken as a copy reads them and again as they
// are read back: two reads that agree prove the copy without reading the
// source a second time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct Digest {
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    bool operator==(const Digest&) const = default;
};

// Hashes of the reference library's, seed 0. Not a defence against someone
// who shapes the bytes; a check that no write went missing or astray. Chosen
// over the system's SHA-256: under Wine that hashed some 330 MB/s, XXH64
// 3,500 MB/s and XXH3 (SSE2) some 17,000 MB/s, and a set is hashed twice.
std::uint64_t xxh64(const void* data, std::size_t size);
// On 32-bit x86 it needs SSE2.
std::uint64_t xxh3(const void* data, std::size_t size);

// How each chunk is hashed: XXH3-64, or XXH64 on a processor without SSE2.
// One process takes the same throughout, so its digests compare; none is
// kept or sent anywhere.
using ChunkHash = std::uint64_t (*)(const void* data, std::size_t size);
ChunkHash chunkHashOfThisProcessor();

// A file is digested a chunk at a time, so that its chunks can be hashed side
// by side: the chunks taken from the file's start, the last one shorter, each
// chunk's hash mixed into the digest in turn, as XXH64 mixes in its last
// eight-byte words, and the size with it. 256 KiB: a chunk's buffer stays in
// the processor's cache from its read to its hash and its write (the copy of
// a gigabyte some 20 % faster than in chunks of 1 MiB, and 128 KiB slower).
inline constexpr unsigned kDigestChunkShift = 18;
inline constexpr std::size_t kDigestChunk = std::size_t{1} << kDigestChunkShift;

class DigestBuilder {
public:
    // The digest of bytes all in memory.
    static Digest of(const void* data, std::uint64_t size, ChunkHash hash);
    // The next chunk's hash; `size` is kDigestChunk but for the last one.
    void addChunk(std::uint64_t hash, std::size_t size);
    Digest finish() const;

private:
    std::uint64_t hash_ = 0x27D4EB2F165667C5ULL;
    std::uint64_t total_ = 0;
};

}  // namespace platform
