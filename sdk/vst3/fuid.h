// FUID: a 16-byte interface or class id, stored in the Linux (big-endian per word) layout.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "sdk/vst3/ftypes.h"

namespace Steinberg {

// Holds an id as one 16-byte array and converts it to and from four words, raw bytes, plain hex
// and registry text. All of these forms pass through the same memory order, so an id built from
// words compares equal to one parsed from its hex text. The constexpr members let interface ids be
// compile-time constants.
class FUID {
public:
    // Selects only the text that print puts before the four words.
    enum UIDPrintStyle { kINLINE_UID = 0, kDECLARE_UID = 1, kFUID = 2, kCLASS_UID = 3 };
    using String = char8[33];

    // Leaves the zero initialiser of data in place, so isValid returns false.
    constexpr FUID() noexcept = default;
    /// Each word is stored most significant byte first, words in order.
    constexpr FUID(uint32 l1, uint32 l2, uint32 l3, uint32 l4) noexcept { from4Int(l1, l2, l3, l4); }
    // Copies the 16 bytes; the source need not outlive the object.
    explicit FUID(const TUID uid) noexcept { fromTUID(uid); }

    constexpr void from4Int(uint32 l1, uint32 l2, uint32 l3, uint32 l4) noexcept {
        const uint32 w[4] = {l1, l2, l3, l4};
        // The shift runs 24, 16, 8, 0. With l2 = 0xAABBCCDD, i = 1 writes 0xAA to data[4] and 0xDD
        // to data[7].
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 4; ++b) data[i * 4 + b] = static_cast<char8>((w[i] >> (24 - 8 * b)) & 0xFF);
    }
    // The inverse of from4Int: the words come back unchanged.
    constexpr void to4Int(uint32& l1, uint32& l2, uint32& l3, uint32& l4) const noexcept {
        l1 = getLong1();
        l2 = getLong2();
        l3 = getLong3();
        l4 = getLong4();
    }
    constexpr uint32 getLong1() const noexcept { return word(0); }
    constexpr uint32 getLong2() const noexcept { return word(1); }
    constexpr uint32 getLong3() const noexcept { return word(2); }
    constexpr uint32 getLong4() const noexcept { return word(3); }

    /// Null gives an all-zero id.
    void fromTUID(const TUID uid) noexcept {
        if (uid) std::memcpy(data, uid, 16);
        else std::memset(data, 0, 16);
    }
    // out must have room for 16 bytes; as an array parameter it is a plain pointer and its size is
    // not checked.
    void toTUID(TUID out) const noexcept { std::memcpy(out, data, 16); }
    // Refers to the bytes inside this object, so the reference must not outlive it; the conversion
    // below behaves the same way.
    const TUID& toTUID() const noexcept { return data; }
    operator const TUID&() const noexcept { return data; }

    // An id counts as valid as soon as one byte is not zero.
    constexpr bool isValid() const noexcept {
        for (char8 c : data)
            if (c) return true;
        return false;
    }
    constexpr bool operator==(const FUID& o) const noexcept {
        for (int i = 0; i < 16; ++i)
            if (data[i] != o.data[i]) return false;
        return true;
    }
    constexpr bool operator!=(const FUID& o) const noexcept { return !(*this == o); }
    constexpr bool operator<(const FUID& o) const noexcept {
        for (int i = 0; i < 16; ++i) {
            // char may be signed: without the casts 0x80 would be -128 and sort before 0x7F.
            // Unsigned and most significant byte first, the order matches that of the four words.
            const auto a = static_cast<uint8>(data[i]), b = static_cast<uint8>(o.data[i]);
            if (a != b) return a < b;
        }
        return false;
    }

    /// Fills the id from a local generator; the process-wide rand() state is left alone.
    bool generate() {
        // One generator per thread, seeded on that thread's first call, so no lock is needed.
        static thread_local std::mt19937_64 rng{std::random_device{}()};
        for (int i = 0; i < 16; i += 8) {
            const uint64 r = rng();
            std::memcpy(data + i, &r, 8);
        }
        return true;
    }

    /// 32 upper-case hex digits in memory order; buf needs 33 chars.
    void toString(char8* buf) const noexcept {
        if (!buf) return;
        // The limit of 3 covers two digits and a terminator, which the next round overwrites; the
        // last one lands in buf[32]. The cast stops sign extension: a signed 0xDB would print as
        // FFFFFFDB and be cut to FF.
        for (int i = 0; i < 16; ++i) std::snprintf(buf + 2 * i, 3, "%02X", static_cast<uint8>(data[i]));
    }
    /// Exactly 32 characters; each pair is read as hex (an unreadable pair gives 0).
    bool fromString(const char8* s) noexcept {
        // On null or a wrong length the old id stays untouched.
        if (!s || std::strlen(s) != 32) return false;
        for (int i = 0; i < 16; ++i) data[i] = static_cast<char8>(hexPair(s + 2 * i));
        return true;
    }
    /// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}; buf needs 39 chars.
    void toRegistryString(char8* buf) const noexcept {
        if (!buf) return;
        char8 hex[33];
        toString(hex);
        // Cuts the 32 digits into 8, 4, 4, 4 and 12; with two braces and three dashes plus the
        // fourth that makes 38 characters and a terminator.
        std::snprintf(buf, 39, "{%.8s-%.4s-%.4s-%.4s-%.12s}", hex, hex + 8, hex + 12, hex + 16, hex + 20);
    }
    bool fromRegistryString(const char8* s) noexcept {
        if (!s || std::strlen(s) != 38) return false;
        char8 hex[33];
        // The offsets step over the brace at 0 and the dashes at 9, 14, 19 and 24, so the groups
        // start at 1, 10, 15, 20 and 25.
        std::memcpy(hex, s + 1, 8);
        std::memcpy(hex + 8, s + 10, 4);
        std::memcpy(hex + 12, s + 15, 4);
        std::memcpy(hex + 16, s + 20, 4);
        std::memcpy(hex + 20, s + 25, 12);
        hex[32] = 0;
        return fromString(hex);
    }
    /// One declaration line, cut to size; without a buffer it goes to stdout with a newline.
    void print(int32 style, char8* buf = nullptr, int32 size = 0) const noexcept {
        // Any style outside the first three gets the last prefix.
        const char* prefix = style == kINLINE_UID ? "INLINE_UID"
                             : style == kDECLARE_UID ? "DECLARE_UID"
                             : style == kFUID        ? "FUID"
                                                     : "DECLARE_CLASS_IID (Interface,";
        // The last prefix already contains its opening parenthesis, so it needs just a space.
        const char* sep = style == kINLINE_UID || style == kDECLARE_UID || style == kFUID ? " (" : " ";
        char8 line[128];
        std::snprintf(line, sizeof line, "%s%s0x%08X, 0x%08X, 0x%08X, 0x%08X)", prefix, sep, getLong1(),
                      getLong2(), getLong3(), getLong4());
        if (!buf || size <= 0) {
            std::printf("%s\n", line);
            return;
        }
        // Keeps one byte for the terminator: size 10 copies at most 9 characters. The check above
        // ensures that size - 1 cannot wrap.
        const size_t n = std::min(std::strlen(line), static_cast<size_t>(size) - 1);
        std::memcpy(buf, line, n);
        buf[n] = 0;
    }

    char8 data[16] = {};

private:
    constexpr uint32 word(int i) const noexcept {
        uint32 v = 0;
        // The cast matters here too: a negative char would sign-extend and set all the higher bits
        // of v.
        for (int b = 0; b < 4; ++b) v = (v << 8) | static_cast<uint8>(data[i * 4 + b]);
        return v;
    }
    // Returns -1 for a non-digit, which cannot be confused with a value from 0 to 15.
    static int hexDigit(char8 c) noexcept {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    // A bad first character gives 0, a bad second one leaves the first digit alone: "G4" gives 0,
    // "4G" gives 4, "4A" gives 74.
    static int hexPair(const char8* p) noexcept {
        const int hi = hexDigit(p[0]);
        if (hi < 0) return 0;
        const int lo = hexDigit(p[1]);
        return lo < 0 ? hi : hi * 16 + lo;
    }
};

} // namespace Steinberg
