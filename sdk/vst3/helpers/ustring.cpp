// UString: bounded copies and locale-independent number text.
#include "sdk/vst3/helpers/ustring.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Steinberg {

// Copies, widens, narrows, prints and scans text in fixed buffers. The free functions fill raw
// arrays, while the UString methods work on thisBuffer within thisSize. Printing formats into a
// local char array that putText then widens. Scanning runs the other way: numberText narrows the
// start of the buffer and from_chars parses it.
void strncpy8(char8* dst, const char8* src, uint32 n) noexcept {
    uint32 i = 0;
    for (; src && i < n && src[i]; ++i) dst[i] = src[i];
    // A null source skips the first loop, so all n units become zero.
    for (; i < n; ++i) dst[i] = 0;
}

void strncpy16(char16* dst, const char16* src, uint32 n) noexcept {
    uint32 i = 0;
    for (; src && i < n && src[i]; ++i) dst[i] = src[i];
    for (; i < n; ++i) dst[i] = 0;
}

void str8ToStr16(char16* dst, const char8* src, int32 n) noexcept {
    if (!dst) return;
    if (n < 0) { // unbounded: up to the source terminator
        int32 i = 0;
        // Without the cast, a signed char such as 0xE9 would sign-extend to 0xFFE9 instead of
        // U+00E9.
        for (; src && src[i]; ++i) dst[i] = static_cast<unsigned char>(src[i]);
        dst[i] = 0;
        return;
    }
    if (n == 0) return;
    int32 i = 0;
    for (; src && i < n - 1 && src[i]; ++i) dst[i] = static_cast<unsigned char>(src[i]);
    for (; i < n; ++i) dst[i] = 0;
}

// The bound comes first, so a full buffer with no terminator yields thisSize and is not read past
// its end.
int32 UString::getLength() const noexcept {
    int32 n = 0;
    while (n < thisSize && thisBuffer[n]) ++n;
    return n;
}

UString& UString::assign(const char16* src, int32 srcSize) noexcept {
    if (thisSize <= 0) return *this;
    int32 limit = thisSize - 1;
    // A negative srcSize sets no extra limit. With thisSize 128, srcSize 3 copies at most 3 units
    // and srcSize 200 leaves the limit at 127.
    if (srcSize >= 0 && srcSize < limit) limit = srcSize;
    int32 i = 0;
    for (; src && i < limit && src[i]; ++i) thisBuffer[i] = src[i];
    thisBuffer[i] = 0;
    return *this;
}

UString& UString::append(const char16* src, int32 srcSize) noexcept {
    const int32 len = getLength();
    // Equality means there is no terminator in the buffer, so there is no room to append and the
    // text stays as it is.
    if (len >= thisSize) return *this;
    // The temporary view starts on the old terminator. With thisSize 10 and len 4 it spans 6
    // units, so assign adds at most 5 and a new terminator.
    UString rest(thisBuffer + len, thisSize - len);
    rest.assign(src, srcSize);
    return *this;
}

const UString& UString::copyTo(char16* dst, int32 dstSize) const noexcept {
    // Passing thisSize as the source limit stops the read at the end of this buffer even when it
    // holds no terminator.
    UString(dst, dstSize).assign(thisBuffer, thisSize);
    return *this;
}

UString& UString::fromAscii(const char* src, int32 srcSize) noexcept {
    if (thisSize <= 0) return *this;
    int32 limit = thisSize - 1;
    if (srcSize >= 0 && srcSize < limit) limit = srcSize;
    int32 i = 0;
    for (; src && i < limit && src[i]; ++i) thisBuffer[i] = static_cast<unsigned char>(src[i]);
    thisBuffer[i] = 0;
    return *this;
}

const UString& UString::toAscii(char* dst, int32 dstSize) const noexcept {
    if (!dst || dstSize <= 0) return *this;
    int32 i = 0;
    for (; i < dstSize - 1 && i < thisSize && thisBuffer[i]; ++i)
        dst[i] = thisBuffer[i] < 0x100 ? static_cast<char>(thisBuffer[i]) : '?';
    dst[i] = 0;
    return *this;
}

namespace {

bool putText(char16* buffer, int32 size, const char* text, size_t len) noexcept {
    if (size <= 0 || len == 0) return false;
    // Cut text still counts as success: 10 characters into a buffer of size 8 leave 7 and the
    // terminator, and the result is true.
    const size_t n = std::min(len, static_cast<size_t>(size - 1));
    for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<unsigned char>(text[i]);
    buffer[n] = 0;
    return true;
}

/// The leading number text of a UTF-16 buffer in ASCII, blanks and a '+' sign skipped.
size_t numberText(const char16* buffer, int32 size, char* out, size_t cap) noexcept {
    int32 i = 0;
    while (i < size && buffer[i] && buffer[i] < 0x80 && std::isspace(static_cast<int>(buffer[i]))) ++i;
    // from_chars rejects a leading '+', so it has to be dropped before parsing.
    if (i < size && buffer[i] == u'+') ++i;
    size_t n = 0;
    for (; i < size && buffer[i] && n + 1 < cap; ++i) {
        if (buffer[i] >= 0x80) break;
        out[n++] = static_cast<char>(buffer[i]);
    }
    out[n] = 0;
    return n;
}

} // namespace

bool UString::printInt(int64 value) noexcept {
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, value);
    return putText(thisBuffer, thisSize, text, static_cast<size_t>(r.ptr - text));
}

bool UString::printFloat(double value, int32 precision) noexcept {
    // The clamp keeps the longest fixed output at 1 + 309 + 1 + 60 = 371 characters, within the
    // 400 of text.
    precision = std::clamp(precision, 0, 60);
    if (!std::isfinite(value)) {
        const char* t = std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
        return putText(thisBuffer, thisSize, t, std::strlen(t));
    }
    char text[400]; // 309 integer digits, a sign, a point and up to 60 decimals
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
    if (r.ec != std::errc()) return false;
    return putText(thisBuffer, thisSize, text, static_cast<size_t>(r.ptr - text));
}

bool UString::scanInt(int64& value) const noexcept {
    char text[130];
    const size_t n = numberText(thisBuffer, thisSize, text, sizeof text);
    int64 v = 0;
    const auto r = std::from_chars(text, text + n, v);
    // An out-of-range number or a start that is no number fails here, before value is written.
    // Text after the number is ignored: "  +12 dB" reaches from_chars as "12 dB" and gives 12.
    if (r.ec != std::errc() || r.ptr == text) return false;
    value = v;
    return true;
}

bool UString::scanFloat(double& value) const noexcept {
    char text[130];
    const size_t n = numberText(thisBuffer, thisSize, text, sizeof text);
    double v = 0;
    // from_chars takes only '.' as the decimal point, so "1,5" reads as 1.
    const auto r = std::from_chars(text, text + n, v);
    if (r.ec != std::errc() || r.ptr == text) return false;
    value = v;
    return true;
}

} // namespace Steinberg
