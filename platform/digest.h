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

// A file is digested a chunk at a time, so that its chunks can be hashed side
// by side: the hash is the XXH64 of each chunk's XXH64 (8 bytes, little-endian),
// the chunks taken from the file's start, the last one shorter.
inline constexpr std::size_t kDigestChunk = 1024 * 1024;

class DigestBuilder {
public:
    void add(const void* data, std::size_t size);
    // A whole chunk's XXH64, taken elsewhere, where what was added so far
    // ends on a chunk's start; `size` is kDigestChunk but for the last one.
    void addChunk(std::uint64_t hash, std::size_t size);
    Digest finish() const;

private:
    Xxh64 chunks_;  // of the chunks' hashes
    Xxh64 chunk_;   // of the chunk being added
    std::size_t inChunk_ = 0;
    std::uint64_t total_ = 0;
};

}  // namespace platform
