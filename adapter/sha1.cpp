// SHA-1 (FIPS 180-4, section 6.1) and the RFC 4122 section 4.3 name-based UUID.
#include "adapter/sha1.h"

#include <cstring>

namespace Crypto {

namespace {
// Needs n from 1 to 31, because n = 0 would shift by 32, which is undefined for a 32-bit value;
// the callers here pass 1, 5 and 30.
inline uint32_t rol(uint32_t v, int n) noexcept { return (v << n) | (v >> (32 - n)); }

// RFC 4122 appendix C: the DNS namespace 6ba7b810-9dad-11d1-80b4-00c04fd430c8, network order.
constexpr uint8_t kDnsNamespace[16] = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                                       0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
} // namespace

void Sha1::reset() noexcept {
    h[0] = 0x67452301;
    h[1] = 0xEFCDAB89;
    h[2] = 0x98BADCFE;
    h[3] = 0x10325476;
    h[4] = 0xC3D2E1F0;
    blockFill = 0;
    lengthBits = 0;
    computed = false;
    overflow = false;
}

void Sha1::input(const void* data, size_t length) noexcept {
    const auto* p = static_cast<const uint8_t*>(data);
    if (computed) reset();
    for (size_t i = 0; i < length; ++i) {
        // blockFill stays below 64 between calls because a full block is processed at once, so
        // hash() has room for its 0x80 byte.
        block[blockFill++] = p[i];
        const uint64_t before = lengthBits;
        lengthBits += 8;
        if (lengthBits < before) overflow = true;
        if (blockFill == 64) processBlock();
    }
}

void Sha1::processBlock() noexcept {
    uint32_t w[80];
    // Words are built byte by byte, most significant first, so the result doesn't depend on the
    // machine's byte order.
    for (int t = 0; t < 16; ++t)
        w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 | uint32_t(block[4 * t + 2]) << 8 |
               uint32_t(block[4 * t + 3]);
    for (int t = 16; t < 80; ++t) w[t] = rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) { f = (b & c) | (~b & d); k = 0x5A827999; }
        else if (t < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1; }
        else if (t < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDC; }
        else { f = b ^ c ^ d; k = 0xCA62C1D6; }
        // Computed before the shift below, which overwrites e first and a last so that each
        // variable takes its neighbour's old value.
        const uint32_t tmp = rol(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = tmp;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    blockFill = 0;
}

std::array<uint8_t, 20> Sha1::hash() noexcept {
    // Padding goes straight into the block, not through input(), so the count covers message bytes
    // only.
    const uint64_t bits = lengthBits;
    block[blockFill++] = 0x80;
    // The last 8 bytes hold the length. A 55-byte tail gives blockFill 56 and fits; a 56-byte tail
    // gives 57, so this block is zero-filled and processed, and the length goes into a second one.
    if (blockFill > 56) {
        while (blockFill < 64) block[blockFill++] = 0;
        processBlock();
    }
    while (blockFill < 56) block[blockFill++] = 0;
    // Big-endian: a 3-byte message stores 24 in block[63].
    for (int i = 0; i < 8; ++i) block[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    processBlock();
    std::array<uint8_t, 20> digest{};
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b) digest[static_cast<size_t>(4 * i + b)] = static_cast<uint8_t>(h[i] >> (24 - 8 * b));
    reset();
    computed = false;
    return digest;
}

std::array<uint8_t, 16> create_sha1_guid_from_name(const char* name, size_t length) noexcept {
    Sha1 sha;
    sha.input(kDnsNamespace, sizeof kDnsNamespace);
    // A null or empty name leaves the hash of the namespace alone.
    if (name && length) sha.input(name, length);
    const std::array<uint8_t, 20> d = sha.hash();
    std::array<uint8_t, 16> u{};
    std::memcpy(u.data(), d.data(), 16);
    // Set before the swap, while byte 6 still holds the version: 0xAB becomes 0x5B and ends up at
    // index 7.
    u[6] = static_cast<uint8_t>((u[6] & 0x0F) | 0x50); // version 5
    u[8] = static_cast<uint8_t>((u[8] & 0x3F) | 0x80); // RFC 4122 variant
    return guidToNetworkOrder(u);                        // same swap: network order -> GUID layout
}

std::array<uint8_t, 16> guidToNetworkOrder(const std::array<uint8_t, 16>& g) noexcept {
    return {g[3], g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]};
}

} // namespace Crypto
