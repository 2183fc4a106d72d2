// UTF-8 <-> UTF-16 codec with U+FFFD for malformed input (no exceptions on bad text).
#include "sdk/vst3/helpers/stringconvert.h"

#include <cstring>

namespace Steinberg::Vst::StringConvert {

namespace {

// Converts between UTF-8 and UTF-16 one code point at a time, with char32_t as the middle step.
// Each decoder moves the caller's index forward by at least one, so the loops end on malformed
// text too, and the encoders return how many units they wrote. The buffer version of convert
// refuses text that does not fit, while the two Truncated functions cut it between code points and
// terminate the result. Returned lengths leave out the terminator.
constexpr char32_t kReplacement = 0xFFFD;

/// Decodes one code point at s[i..n); advances i. Invalid sequences yield U+FFFD and skip one byte.
char32_t decodeUtf8(const unsigned char* s, size_t n, size_t& i) noexcept {
    // The caller must ensure i < n, since this read is unchecked.
    const unsigned char b0 = s[i];
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    char32_t cp = 0, min = 0;
    // The lead byte's high bits give the number of following bytes, and min is the smallest value
    // that needs that length. For E2 82 AC, extra is 2 and cp goes from 0x2 to 0x82 to 0x20AC.
    if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; min = 0x10000; }
    else { ++i; return kReplacement; }
    // n - i includes the lead byte, so extra + 1 bytes must remain; a three-byte lead with two
    // bytes left is refused.
    if (n - i <= static_cast<size_t>(extra)) { ++i; return kReplacement; }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = s[i + static_cast<size_t>(k)];
        // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh: C3
        // 41 yields U+FFFD and then 'A'.
        if ((b & 0xC0) != 0x80) { ++i; return kReplacement; }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, values beyond Unicode and encoded surrogates. C0 80 gives cp 0,
    // below min 0x80, and ends up as two U+FFFD because each byte then fails alone.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return kReplacement; }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

/// Decodes one code point of UTF-16 at s[i..n); advances i. A lone surrogate yields U+FFFD.
char32_t decodeUtf16(const char16* s, size_t n, size_t& i) noexcept {
    const char16 u = s[i++];
    if (u >= 0xD800 && u <= 0xDBFF) {
        // The second unit is consumed only when it completes the pair; otherwise it stays for the
        // next call.
        if (i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
            const char16 lo = s[i++];
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (lo - 0xDC00);
        }
        return kReplacement;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) return kReplacement;
    return u;
}

// Must agree with what putUtf16 writes, because callers check space with this and then write with
// the other.
int utf16Units(char32_t cp) noexcept { return cp >= 0x10000 ? 2 : 1; }

int putUtf16(char32_t cp, char16* out) noexcept {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out[0] = static_cast<char16>(0xD800 + (cp >> 10));
        out[1] = static_cast<char16>(0xDC00 + (cp & 0x3FF));
        return 2;
    }
    out[0] = static_cast<char16>(cp);
    return 1;
}

// Writes no terminator and needs room for up to four bytes. U+00E9 takes the two-byte branch and
// becomes C3 A9.
int putUtf8(char32_t cp, char* out) noexcept {
    if (cp < 0x80) { out[0] = static_cast<char>(cp); return 1; }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

size_t lengthOf(const char16* s, size_t max) noexcept {
    size_t n = 0;
    while (n < max && s[n]) ++n;
    return n;
}

} // namespace

std::u16string convert(std::string_view utf8) {
    std::u16string out;
    // This is enough for the whole result, as no sequence yields more UTF-16 units than it has
    // bytes.
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    char16 buf[2];
    for (size_t i = 0; i < utf8.size();) out.append(buf, static_cast<size_t>(putUtf16(decodeUtf8(s, utf8.size(), i), buf)));
    return out;
}

std::string convert(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    char buf[4];
    for (size_t i = 0; i < utf16.size();)
        out.append(buf, static_cast<size_t>(putUtf8(decodeUtf16(utf16.data(), utf16.size(), i), buf)));
    return out;
}

bool convert(std::string_view utf8, TChar* out, uint32 max) noexcept {
    if (!out) return false;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t units = 0;
    // A first pass only measures, so that a refusal leaves the output buffer untouched.
    for (size_t i = 0; i < utf8.size();) units += static_cast<size_t>(utf16Units(decodeUtf8(s, utf8.size(), i)));
    // Equality is refused too, because the terminator needs a unit: four units require max of at
    // least 5.
    if (units >= max) return false;
    size_t w = 0;
    for (size_t i = 0; i < utf8.size();) w += static_cast<size_t>(putUtf16(decodeUtf8(s, utf8.size(), i), out + w));
    out[w] = 0;
    return true;
}

std::string convert(const TChar* s) {
    if (!s) return {};
    return convert(std::u16string_view(s));
}

std::string convert(const TChar* s, uint32 max) {
    if (!s) return {};
    return convert(std::u16string_view(s, lengthOf(s, max)));
}

std::string convert(const char8* s, uint32 max) {
    if (!s) return {};
    // The bytes are copied without validation, up to the first zero or max.
    return std::string(s, strnlen(s, max));
}

size_t utf8ToUtf16Truncated(const char* utf8, size_t len, char16* out, size_t cap) noexcept {
    if (!out || cap == 0) return 0;
    size_t w = 0;
    if (utf8) {
        const auto* s = reinterpret_cast<const unsigned char*>(utf8);
        for (size_t i = 0; i < len;) {
            const char32_t cp = decodeUtf8(s, len, i);
            // cap is at least 1 here, so cap - 1 cannot wrap. With cap 3, 'a' followed by U+1F600
            // stops after 'a', since 1 + 2 exceeds 2; a surrogate pair is never split.
            if (w + static_cast<size_t>(utf16Units(cp)) > cap - 1) break;
            w += static_cast<size_t>(putUtf16(cp, out + w));
        }
    }
    out[w] = 0;
    return w;
}

size_t utf16ToUtf8Truncated(const char16* s, size_t max, char* out, size_t cap) noexcept {
    if (!out || cap == 0) return 0;
    size_t w = 0;
    if (s) {
        const size_t n = lengthOf(s, max);
        char buf[4];
        for (size_t i = 0; i < n;) {
            // Encoding into buf first reveals the byte count, so out receives a character whole or
            // not at all.
            const int k = putUtf8(decodeUtf16(s, n, i), buf);
            if (w + static_cast<size_t>(k) > cap - 1) break;
            std::memcpy(out + w, buf, static_cast<size_t>(k));
            w += static_cast<size_t>(k);
        }
    }
    out[w] = 0;
    return w;
}

} // namespace Steinberg::Vst::StringConvert
