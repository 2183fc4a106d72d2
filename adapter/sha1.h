// Crypto: FIPS 180 SHA-1 and the name-based (version 5) UUID of a CLAP plug-in id.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Crypto {

/// SHA-1 over bytes fed in any number of pieces. hash() pads, returns the digest and resets.
class Sha1 {
public:
    Sha1() noexcept { reset(); }
    void reset() noexcept;
    void input(const void* data, size_t length) noexcept;
    std::array<uint8_t, 20> hash() noexcept;

private:
    void processBlock() noexcept;

    uint32_t h[5];
    uint8_t block[64];
    size_t blockFill;
    uint64_t lengthBits;
    bool computed;
    bool overflow; // more than 2^64 bits: the length wraps (never reached by an id)
};

inline uint32_t swapOrder32(uint32_t v) noexcept {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
inline uint16_t swapOrder16(uint16_t v) noexcept { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

/// The RFC 4122 version-5 UUID of the name in the DNS namespace, returned in the GUID memory layout
/// (first three fields little-endian). The name is hashed as exactly `length` bytes.
std::array<uint8_t, 16> create_sha1_guid_from_name(const char* name, size_t length) noexcept;

/// The GUID layout turned back into network order (the same swap both ways): first four bytes
/// reversed, then two byte pairs swapped; bytes 8-15 unchanged. This is the stored class id.
std::array<uint8_t, 16> guidToNetworkOrder(const std::array<uint8_t, 16>& guid) noexcept;

} // namespace Crypto
