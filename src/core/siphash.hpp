#pragma once
// SipHash with the number of compression and finalisation rounds as
// parameters: 2-4 is the common form, 1-3 the faster one that the watch
// fingerprints and the window's watch ids use (with two zero key halves).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvel {

namespace siphash_detail {

constexpr std::uint64_t rotl(std::uint64_t x, int b)
{
    return (x << b) | (x >> (64 - b));
}

struct State {
    std::uint64_t v0, v1, v2, v3;

    constexpr void round()
    {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
};

} // namespace siphash_detail

/// SipHash-c-d of `bytes` under the key (k0, k1), each half read as a
/// little-endian 64-bit number, as the reference implementation does.
constexpr std::uint64_t siphash(std::string_view bytes, std::uint64_t k0, std::uint64_t k1,
    int compression_rounds, int finalization_rounds)
{
    siphash_detail::State s { k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL,
        k0 ^ 0x6c7967656e657261ULL, k1 ^ 0x7465646279746573ULL };
    const std::size_t n = bytes.size();
    const std::size_t whole = n - n % 8;
    auto byte = [&](std::size_t i) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i]));
    };
    for (std::size_t i = 0; i < whole; i += 8) {
        std::uint64_t m = 0;
        for (int k = 0; k < 8; ++k)
            m |= byte(i + k) << (8 * k);
        s.v3 ^= m;
        for (int r = 0; r < compression_rounds; ++r)
            s.round();
        s.v0 ^= m;
    }
    // The last block holds the remaining bytes and the length's low byte.
    std::uint64_t last = static_cast<std::uint64_t>(n & 0xff) << 56;
    for (std::size_t i = whole; i < n; ++i)
        last |= byte(i) << (8 * (i - whole));
    s.v3 ^= last;
    for (int r = 0; r < compression_rounds; ++r)
        s.round();
    s.v0 ^= last;
    s.v2 ^= 0xff;
    for (int r = 0; r < finalization_rounds; ++r)
        s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

/// SipHash-1-3 with both key halves zero.
constexpr std::uint64_t siphash13_zero_key(std::string_view bytes)
{
    return siphash(bytes, 0, 0, 1, 3);
}

} // namespace quorvel
