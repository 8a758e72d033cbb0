#pragma once
// SipHash-1-3 (one compression round, three finalisation rounds), the keyed
// 64-bit hash behind watch ids made by the window and watch fingerprints.
// Small and dependency-free so every subsystem can use it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace siphash_detail {

inline constexpr std::uint64_t rotl(std::uint64_t x, int b)
{
    return (x << b) | (x >> (64 - b));
}

struct State {
    std::uint64_t v0, v1, v2, v3;

    void round()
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

    void compress(std::uint64_t m)
    {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

inline std::uint64_t load_le64(const unsigned char* p)
{
    std::uint64_t m = 0;
    for (int i = 7; i >= 0; --i)
        m = (m << 8) | p[i];
    return m;
}

} // namespace siphash_detail

/// The SipHash-1-3 digest of `bytes` under the 128-bit key (k0, k1), with
/// the reference algorithm's byte order (little-endian words).
inline std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes)
{
    siphash_detail::State s {
        k0 ^ 0x736f6d6570736575ULL,
        k1 ^ 0x646f72616e646f6dULL,
        k0 ^ 0x6c7967656e657261ULL,
        k1 ^ 0x7465646279746573ULL,
    };
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    std::size_t full = n - n % 8;
    for (std::size_t i = 0; i < full; i += 8)
        s.compress(siphash_detail::load_le64(data + i));

    // The last word holds the remaining bytes and the length's low byte.
    std::uint64_t last = static_cast<std::uint64_t>(n & 0xff) << 56;
    for (std::size_t i = 0; i < n % 8; ++i)
        last |= static_cast<std::uint64_t>(data[full + i]) << (8 * i);
    s.compress(last);

    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

/// SipHash-1-3 with both key halves zero (watch ids and fingerprints).
inline std::uint64_t siphash13_zero_key(std::string_view bytes)
{
    return siphash13(0, 0, bytes);
}
