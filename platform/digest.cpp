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

std::uint64_t rotl(std::uint64_t x, int r) { return x << r | x >> (64 - r); }

std::uint64_t round(std::uint64_t lane, std::uint64_t input) {
    return rotl(lane + input * kPrime2, 31) * kPrime1;
}

// Little-endian, as the hash is defined and as both platforms are.
std::uint64_t read64(const unsigned char* p) {
    std::uint64_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

std::uint32_t read32(const unsigned char* p) {
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

}  // namespace

Xxh64::Xxh64() : lanes_{kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1}, held_{} {}

void Xxh64::stripes(const unsigned char* data, std::size_t size) {
    std::uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
    for (const unsigned char* end = data + size; data != end; data += 32) {
        a = round(a, read64(data));
        b = round(b, read64(data + 8));
        c = round(c, read64(data + 16));
        d = round(d, read64(data + 24));
    }
    lanes_[0] = a;
    lanes_[1] = b;
    lanes_[2] = c;
    lanes_[3] = d;
}

void Xxh64::add(const void* data, std::size_t size) {
    auto bytes = static_cast<const unsigned char*>(data);
    total_ += size;
    const std::size_t room = sizeof held_ - heldSize_;
    if (size < room) {
        std::memcpy(held_ + heldSize_, bytes, size);
        heldSize_ += size;
        return;
    }
    if (heldSize_ != 0) {
        std::memcpy(held_ + heldSize_, bytes, room);
        stripes(held_, sizeof held_);
        bytes += room;
        size -= room;
        heldSize_ = 0;
    }
    const std::size_t whole = size & ~std::size_t{31};
    stripes(bytes, whole);
    heldSize_ = size - whole;
    std::memcpy(held_, bytes + whole, heldSize_);
}

std::uint64_t Xxh64::finish() const {
    std::uint64_t h;
    if (total_ >= 32) {
        h = rotl(lanes_[0], 1) + rotl(lanes_[1], 7) + rotl(lanes_[2], 12) + rotl(lanes_[3], 18);
        for (const std::uint64_t lane : lanes_) h = (h ^ round(0, lane)) * kPrime1 + kPrime4;
    } else {
        h = lanes_[2] + kPrime5;  // the seed's lane
    }
    h += total_;
    const unsigned char* p = held_;
    std::size_t rest = heldSize_;
    for (; rest >= 8; rest -= 8, p += 8) h = rotl(h ^ round(0, read64(p)), 27) * kPrime1 + kPrime4;
    if (rest >= 4) {
        h = rotl(h ^ (std::uint64_t{read32(p)} * kPrime1), 23) * kPrime2 + kPrime3;
        p += 4;
        rest -= 4;
    }
    for (; rest > 0; --rest, ++p) h = rotl(h ^ (*p * kPrime5), 11) * kPrime1;
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    return h;
}

std::uint64_t Xxh64::of(const void* data, std::size_t size) {
    Xxh64 hash;
    hash.add(data, size);
    return hash.finish();
}

namespace {

void addHash(Xxh64& chunks, std::uint64_t hash) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(hash >> (8 * i));
    chunks.add(bytes, sizeof bytes);
}

}  // namespace

Digest DigestBuilder::of(const void* data, std::uint64_t size, ChunkHash hash) {
    auto bytes = static_cast<const unsigned char*>(data);
    DigestBuilder digest;
    for (std::uint64_t at = 0; at < size; at += kDigestChunk) {
        const std::size_t length =
            static_cast<std::size_t>(size - at < kDigestChunk ? size - at : kDigestChunk);
        digest.addChunk(hash(bytes + at, length), length);
    }
    return digest.finish();
}

void DigestBuilder::addChunk(std::uint64_t hash, std::size_t size) {
    addHash(chunks_, hash);
    total_ += size;
}

Digest DigestBuilder::finish() const { return {total_, chunks_.finish()}; }

ChunkHash chunkHashOfThisProcessor() {
#if defined(__i386__)
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(edx & bit_SSE2)) return &Xxh64::of;
#endif
    return &xxh3;
}

}  // namespace platform
