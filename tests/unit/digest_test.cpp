#include "platform/digest.h"

#include <gtest/gtest.h>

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

TEST(Digest, IsXxh64OfTheBytesHoweverTheyAreCut) {
    for (const auto& known : kKnown) {
        const std::string bytes = sample(known.size);
        // Whole, in two at every third of it, and a byte at a time.
        for (const size_t cut : {size_t{0}, known.size / 3, known.size}) {
            SCOPED_TRACE(std::to_string(known.size) + " cut at " + std::to_string(cut));
            platform::DigestBuilder digest;
            digest.add(bytes.data(), cut);
            digest.add(bytes.data() + cut, known.size - cut);
            EXPECT_EQ(digest.finish(), (platform::Digest{known.size, known.hash}));
        }
        platform::DigestBuilder bytewise;
        for (const char c : bytes) bytewise.add(&c, 1);
        EXPECT_EQ(bytewise.finish().hash, known.hash) << known.size;
    }
    platform::DigestBuilder abc;
    abc.add("abc", 3);
    EXPECT_EQ(abc.finish().hash, 0x44bc2cf5ad770999u);
}
