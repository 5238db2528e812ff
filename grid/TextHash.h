#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A fast 64-bit hash of a byte string, used by the grid's look-up tables.
// Equal bytes give equal hashes; every hit is verified against the text, so
// collisions cost time, never correctness.
namespace TextHash {

inline std::uint64_t mix(std::uint64_t a, std::uint64_t b)
{
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

inline std::uint64_t load64(const unsigned char *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline std::uint64_t bytes(const void *data, std::size_t size, std::uint64_t seed = 0)
{
    constexpr std::uint64_t k0 = 0xa0761d6478bd642fULL;
    constexpr std::uint64_t k1 = 0xe7037ed1a0b428dbULL;
    constexpr std::uint64_t k2 = 0x8ebc6af09c88c6e3ULL;
    const auto *p = static_cast<const unsigned char *>(data);
    std::size_t n = size;
    std::uint64_t h = seed ^ k0;
    while (n >= 16) {
        h = mix(load64(p) ^ k1, load64(p + 8) ^ h);
        p += 16;
        n -= 16;
    }
    unsigned char tail[16] = {};
    if (n)
        std::memcpy(tail, p, n);
    h = mix(load64(tail) ^ k1, load64(tail + 8) ^ h);
    return mix(h ^ k2, static_cast<std::uint64_t>(size) ^ k1);
}

inline std::uint64_t combine(std::uint64_t a, std::uint64_t b)
{
    return mix(a ^ 0x589965cc75374cc3ULL, b ^ 0x1d8e4e27c47d124fULL);
}

} // namespace TextHash
