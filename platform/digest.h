// What a file's bytes come to, taken as a copy reads them and again as they
// are read back: two reads that agree prove the copy without reading the
// source a second time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct Digest {
    std::uint64_t size = 0;
    std::uint64_t hash = 0;  // XXH64, seed 0
    bool operator==(const Digest&) const = default;
};

// XXH64 over bytes given in pieces of any size. Not a defence against
// someone who shapes the bytes; a check that no write went missing or astray.
// Chosen over the system's SHA-256: under Wine that hashed some 330 MB/s
// against 3,500 MB/s, and a 1 GiB set is hashed twice.
class DigestBuilder {
public:
    DigestBuilder();
    void add(const void* data, std::size_t size);
    Digest finish() const;

private:
    void stripes(const unsigned char* data, std::size_t size);

    std::uint64_t lanes_[4];
    std::uint64_t total_ = 0;
    unsigned char held_[32];  // the start of a stripe not yet whole
    std::size_t heldSize_ = 0;
};

}  // namespace platform
