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

// XXH64, seed 0, over bytes given in pieces of any size. Not a defence
// against someone who shapes the bytes; a check that no write went missing
// or astray. Chosen over the system's SHA-256: under Wine that hashed some
// 330 MB/s against 3,500 MB/s, and a set is hashed twice.
class Xxh64 {
public:
    Xxh64();
    void add(const void* data, std::size_t size);
    std::uint64_t finish() const;
    static std::uint64_t of(const void* data, std::size_t size);

private:
    void stripes(const unsigned char* data, std::size_t size);

    std::uint64_t lanes_[4];
    std::uint64_t total_ = 0;
    unsigned char held_[32];  // the start of a stripe not yet whole
    std::size_t heldSize_ = 0;
};

// XXH3-64, seed 0. On 32-bit x86 it needs SSE2.
std::uint64_t xxh3(const void* data, std::size_t size);

// How each chunk is hashed: XXH3-64, or XXH64 on a processor without SSE2.
// One process takes the same throughout, so its digests compare; none is
// kept or sent anywhere.
using ChunkHash = std::uint64_t (*)(const void* data, std::size_t size);
ChunkHash chunkHashOfThisProcessor();

// A file is digested a chunk at a time, so that its chunks can be hashed side
// by side: the hash is the XXH64 of each chunk's hash (8 bytes, little-endian),
// the chunks taken from the file's start, the last one shorter.
inline constexpr std::size_t kDigestChunk = 1024 * 1024;

class DigestBuilder {
public:
    // The digest of bytes all in memory.
    static Digest of(const void* data, std::uint64_t size, ChunkHash hash);
    // The next chunk's hash; `size` is kDigestChunk but for the last one.
    void addChunk(std::uint64_t hash, std::size_t size);
    Digest finish() const;

private:
    Xxh64 chunks_;  // of the chunks' hashes
    std::uint64_t total_ = 0;
};

}  // namespace platform
