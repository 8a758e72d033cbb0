#include "core/siphash.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <string>

namespace quorvel {

namespace {

// The key 00 01 … 0f of the published test vectors, as two little-endian halves.
constexpr std::uint64_t kRefK0 = 0x0706050403020100ULL;
constexpr std::uint64_t kRefK1 = 0x0f0e0d0c0b0a0908ULL;

std::string counting_bytes(std::size_t n)
{
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

} // namespace

TEST(siphash, two_four_gives_the_published_reference_values)
{
    // From the SipHash paper's appendix and the reference test vectors
    // (key 00..0f, message 00..n-1).
    EXPECT_EQ(siphash(counting_bytes(0), kRefK0, kRefK1, 2, 4), 0x726fdb47dd0e0e31ULL);
    EXPECT_EQ(siphash(counting_bytes(1), kRefK0, kRefK1, 2, 4), 0x74f839c593dc67fdULL);
    EXPECT_EQ(siphash(counting_bytes(15), kRefK0, kRefK1, 2, 4), 0xa129ca6149be45e5ULL);
}

TEST(siphash, two_four_agrees_with_libsodium_over_every_tail_length)
{
    ASSERT_GE(sodium_init(), 0);
    unsigned char key[crypto_shorthash_siphash24_KEYBYTES];
    for (unsigned i = 0; i < sizeof key; ++i)
        key[i] = static_cast<unsigned char>(i);
    for (std::size_t n = 0; n <= 64; ++n) {
        std::string message = counting_bytes(n);
        unsigned char out[crypto_shorthash_siphash24_BYTES];
        crypto_shorthash_siphash24(
            out, reinterpret_cast<const unsigned char*>(message.data()), message.size(), key);
        std::uint64_t expected = 0;
        for (int b = 7; b >= 0; --b)
            expected = (expected << 8) | out[b];
        EXPECT_EQ(siphash(message, kRefK0, kRefK1, 2, 4), expected) << "length " << n;
    }
}

TEST(siphash, one_three_with_zero_key_is_pinned)
{
    // Worked out with a separate implementation written from the paper's
    // description, which reproduces the 2-4 reference values above.
    struct Case {
        std::string message;
        std::uint64_t value;
    };
    const Case cases[] = {
        { "", 0xd1fba762150c532cULL },
        { "a", 0x407448d2b89b1813ULL },
        { "abcdefg", 0x6db12aae9070f506ULL },
        { "abcdefgh", 0x3f7b849c0b8e35eaULL },
        { counting_bytes(15), 0xf30eb725bb91c9eaULL },
        { "시세 등대", 0x30da2d13a1223615ULL },
    };
    for (const auto& c : cases)
        EXPECT_EQ(siphash13_zero_key(c.message), c.value) << c.message.size() << " bytes";
    EXPECT_EQ(siphash(counting_bytes(8), kRefK0, kRefK1, 1, 3), 0x369095118d299a8eULL);
}

} // namespace quorvel
