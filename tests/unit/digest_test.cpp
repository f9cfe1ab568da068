#include "platform/digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

namespace {

// Bytes that no two lengths share a prefix pattern of: (i * 7) mod 251.
std::string sample(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    return bytes;
}

struct Known {
    size_t size;
    std::uint64_t hash;
};

// The published XXH64 of those bytes (seed 0), as the reference library
// computes it: each path through a stripe, its tail of 8, 4 and single bytes.
const Known kXxh64[] = {
    {0, 0xef46db3751d8e999}, {1, 0xe934a84adb052768},  {3, 0x9ff70a635a6209ab},
    {4, 0xae5acdc00a55ac41}, {8, 0x87116b3365b924eb},  {31, 0x0f187c62b1e722b7},
    {32, 0x91b0cb0931a8c629}, {33, 0x931b043cf8d65b94}, {63, 0x575186c12dcebcfd},
    {64, 0xab64977b5af9d022}, {100, 0xb7fe1d84b2f23a05}, {1000, 0x023fd2ed1ff957d5},
};

// The published XXH3-64 of the same bytes (seed 0), as the reference
// library's xxhsum -H3 gives it: each of its paths by length (to 16, 128,
// 240 bytes, then stripes and blocks).
const Known kXxh3[] = {
    {0, 0x2d06800538d394c2}, {1, 0xc44bdff4074eecdb},     {3, 0xc3489259e968ad9e},
    {4, 0xd3d60c1519014e89}, {8, 0xb88dee77f6bf6980},     {16, 0x9da23836adf2be1e},
    {17, 0xf34c3c9cf5a112d1}, {128, 0x4c659b745f435148},  {129, 0xb85222b83902b6e5},
    {240, 0xd6dfbf67b0675b54}, {241, 0xc614c8c3575348c1}, {1000, 0xd1eb8367bf3294e7},
    {65536, 0xdb485bf0653067e1}, {1048576, 0x931fb38ab0469ad0},
};

}  // namespace

TEST(Digest, EachHashIsTheReferences) {
    const struct {
        const char* name;
        platform::ChunkHash hash;
        std::span<const Known> known;
    } hashes[] = {{"XXH64", &platform::xxh64, kXxh64}, {"XXH3", &platform::xxh3, kXxh3}};
    for (const auto& h : hashes) {
        for (const Known& each : h.known) {
            const std::string bytes = sample(each.size);
            EXPECT_EQ(h.hash(bytes.data(), bytes.size()), each.hash) << h.name << " " << each.size;
        }
    }
    EXPECT_EQ(platform::xxh64("abc", 3), 0x44bc2cf5ad770999u);
}

// The digest is the hashes of the chunks in their order, and the size: any
// byte of any chunk counts, and so does which chunk comes first.
TEST(Digest, TakesEachChunkInItsPlace) {
    constexpr size_t kChunk = platform::kDigestChunk;
    for (const platform::ChunkHash hash : {&platform::xxh3, &platform::xxh64}) {
        for (const size_t size : {size_t{0}, size_t{1}, kChunk - 1, kChunk, kChunk + 1,
                                  3 * kChunk + 4097}) {
            SCOPED_TRACE(size);
            std::string bytes = sample(size);
            const platform::Digest digest = platform::DigestBuilder::of(bytes.data(), size, hash);
            EXPECT_EQ(digest.size, size);
            for (const size_t at : {size / 2, size - 1}) {
                if (size == 0) break;
                bytes[at] ^= 1;
                EXPECT_NE(platform::DigestBuilder::of(bytes.data(), size, hash), digest) << at;
                bytes[at] ^= 1;
            }
        }
    }
    // The same two chunks the other way round, and the same hashes with
    // another size, are other digests.
    platform::DigestBuilder ab, ba, longer;
    ab.addChunk(1, kChunk);
    ab.addChunk(2, kChunk);
    ba.addChunk(2, kChunk);
    ba.addChunk(1, kChunk);
    longer.addChunk(1, kChunk);
    longer.addChunk(2, kChunk + 1);
    EXPECT_NE(ab.finish(), ba.finish());
    EXPECT_NE(ab.finish().hash, longer.finish().hash);
}
