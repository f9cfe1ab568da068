/*
 * Computes the checksums by which a copy is compared with what was written. The bytes are cut into
 * chunks, a ChunkHash turns each into 64 bits, and DigestBuilder folds these and the total size
 * into one Digest, either from memory through of() or step by step through addChunk() and
 * finish(). The folding borrows the closing steps of XXH64, which is also the chunk hash where
 * SSE2 is lacking.
 */
#include "platform/digest.h"

#include <cstring>

#if defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ULL;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ULL;

// `r` must be 1 to 63: at 0 the right shift would be by 64, which C++ leaves undefined.
std::uint64_t rotl(std::uint64_t x, int r) { return x << r | x >> (64 - r); }

std::uint64_t round(std::uint64_t lane, std::uint64_t input) {
    return rotl(lane + input * kPrime2, 31) * kPrime1;
}

// An eight-byte word into the hash, as XXH64 takes its last ones.
std::uint64_t mixWord(std::uint64_t h, std::uint64_t word) {
    return rotl(h ^ round(0, word), 27) * kPrime1 + kPrime4;
}

std::uint64_t avalanche(std::uint64_t h) {
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    return h;
}

// Little-endian, as the hash is defined and as both platforms are.
std::uint64_t read64(const unsigned char* p) {
    std::uint64_t value;
    // Copied rather than cast, so `p` may have any alignment.
    std::memcpy(&value, p, sizeof value);
    return value;
}

std::uint32_t read32(const unsigned char* p) {
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

}  // namespace

std::uint64_t xxh64(const void* data, std::size_t size) {
    auto p = static_cast<const unsigned char*>(data);
    std::size_t rest = size;
    std::uint64_t h = kPrime5;  // the seed's lane
    if (rest >= 32) {
        // The starting lanes of XXH64 for seed 0; the unsigned sums wrap, as the hash expects.
        std::uint64_t lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
        for (; rest >= 32; rest -= 32, p += 32)
            for (int i = 0; i < 4; ++i) lanes[i] = round(lanes[i], read64(p + 8 * i));
        h = rotl(lanes[0], 1) + rotl(lanes[1], 7) + rotl(lanes[2], 12) + rotl(lanes[3], 18);
        for (const std::uint64_t lane : lanes) h = (h ^ round(0, lane)) * kPrime1 + kPrime4;
    }
    // The tail goes by eights, then one four, then single bytes: of 47 bytes, 32 went through the
    // lanes, and 8, 4 and 3 are left for these steps.
    h += size;
    for (; rest >= 8; rest -= 8, p += 8) h = mixWord(h, read64(p));
    if (rest >= 4) {
        h = rotl(h ^ (std::uint64_t{read32(p)} * kPrime1), 23) * kPrime2 + kPrime3;
        p += 4;
        rest -= 4;
    }
    for (; rest > 0; --rest, ++p) h = rotl(h ^ (*p * kPrime5), 11) * kPrime1;
    return avalanche(h);
}

Digest DigestBuilder::of(const void* data, std::uint64_t size, ChunkHash hash) {
    auto bytes = static_cast<const unsigned char*>(data);
    DigestBuilder digest;
    // 600,000 bytes make chunks of 262,144, 262,144 and 75,712. With no bytes the loop is skipped
    // and the digest is that of a fresh builder.
    for (std::uint64_t at = 0; at < size; at += kDigestChunk) {
        const std::size_t length =
            static_cast<std::size_t>(size - at < kDigestChunk ? size - at : kDigestChunk);
        digest.addChunk(hash(bytes + at, length), length);
    }
    return digest.finish();
}

void DigestBuilder::addChunk(std::uint64_t hash, std::size_t size) {
    // The order counts: chunks hashed side by side must still be added in file order, or the
    // digest differs.
    hash_ = mixWord(hash_, hash);
    total_ += size;
}

Digest DigestBuilder::finish() const { return {total_, avalanche(hash_ + total_)}; }

ChunkHash chunkHashOfThisProcessor() {
#if defined(__i386__)
    // A processor that cannot answer leaf 1 counts as one without SSE2.
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(edx & bit_SSE2)) return &xxh64;
#endif
    return &xxh3;
}

}  // namespace platform
