#include "platform/digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// Bytes that no two lengths share a prefix pattern of: (i * 7) mod 251.
std::string sample(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    return bytes;
}

// The published XXH64 of those bytes (seed 0), as the reference library
// computes it: each path through a stripe, its tail of 8, 4 and single bytes.
const struct {
    size_t size;
    std::uint64_t hash;
} kKnown[] = {
    {0, 0xef46db3751d8e999}, {1, 0xe934a84adb052768},  {3, 0x9ff70a635a6209ab},
    {4, 0xae5acdc00a55ac41}, {8, 0x87116b3365b924eb},  {31, 0x0f187c62b1e722b7},
    {32, 0x91b0cb0931a8c629}, {33, 0x931b043cf8d65b94}, {63, 0x575186c12dcebcfd},
    {64, 0xab64977b5af9d022}, {100, 0xb7fe1d84b2f23a05}, {1000, 0x023fd2ed1ff957d5},
};

}  // namespace

TEST(Digest, Xxh64IsTheReferencesHoweverTheBytesAreCut) {
    for (const auto& known : kKnown) {
        const std::string bytes = sample(known.size);
        // Whole, in two at every third of it, and a byte at a time.
        for (const size_t cut : {size_t{0}, known.size / 3, known.size}) {
            SCOPED_TRACE(std::to_string(known.size) + " cut at " + std::to_string(cut));
            platform::Xxh64 hash;
            hash.add(bytes.data(), cut);
            hash.add(bytes.data() + cut, known.size - cut);
            EXPECT_EQ(hash.finish(), known.hash);
        }
        platform::Xxh64 bytewise;
        for (const char c : bytes) bytewise.add(&c, 1);
        EXPECT_EQ(bytewise.finish(), known.hash) << known.size;
        EXPECT_EQ(platform::Xxh64::of(bytes.data(), bytes.size()), known.hash);
    }
    EXPECT_EQ(platform::Xxh64::of("abc", 3), 0x44bc2cf5ad770999u);
}

// The digest of pieces of any size is the one taken a chunk at a time, as
// the copy and the read-back take it, side by side.
TEST(Digest, IsTheHashOfEachChunksHashHoweverTheBytesAreCut) {
    constexpr size_t kChunk = platform::kDigestChunk;
    for (const size_t size : {size_t{0}, size_t{1}, kChunk - 1, kChunk, kChunk + 1,
                              3 * kChunk + 4097}) {
        SCOPED_TRACE(size);
        const std::string bytes = sample(size);
        platform::Xxh64 expected;
        for (size_t at = 0; at < size; at += kChunk) {
            const std::uint64_t chunk = platform::Xxh64::of(bytes.data() + at,
                                                            std::min(kChunk, size - at));
            unsigned char little[8];
            for (int i = 0; i < 8; ++i) little[i] = static_cast<unsigned char>(chunk >> (8 * i));
            expected.add(little, 8);
        }
        const platform::Digest digest{size, expected.finish()};

        platform::DigestBuilder chunked;
        for (size_t at = 0; at < size; at += kChunk) {
            const size_t length = std::min(kChunk, size - at);
            chunked.addChunk(platform::Xxh64::of(bytes.data() + at, length), length);
        }
        EXPECT_EQ(chunked.finish(), digest);
        for (const size_t piece : {size_t{1000}, size_t{65536}, kChunk + 7}) {
            platform::DigestBuilder streamed;
            for (size_t at = 0; at < size; at += piece)
                streamed.add(bytes.data() + at, std::min(piece, size - at));
            EXPECT_EQ(streamed.finish(), digest) << piece;
        }
    }
    // Any byte of any chunk counts.
    std::string bytes = sample(2 * kChunk + 5);
    platform::DigestBuilder before, after;
    before.add(bytes.data(), bytes.size());
    bytes[kChunk + 3] ^= 1;
    after.add(bytes.data(), bytes.size());
    EXPECT_NE(before.finish(), after.finish());
}
