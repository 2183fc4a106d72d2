// Fixed-buffer UTF-16 texts: copies into String128-style fields and number printing/scanning.
#pragma once

#include "sdk/vst3/vsttypes.h"

namespace Steinberg {

/// Copies until the terminator or n units; pads the rest of n with zeros. A source of n or more
/// units leaves no terminator (the fixed-field convention of the info records).
void strncpy8(char8* dst, const char8* src, uint32 n) noexcept;
void strncpy16(char16* dst, const char16* src, uint32 n) noexcept;

/// Widens byte by byte as Latin-1 (bytes 0x80-0xFF become U+0080-U+00FF), always terminated within
/// n units (n > 0), rest zero-filled. For UTF-8 text use StringConvert.
void str8ToStr16(char16* dst, const char8* src, int32 n = -1) noexcept;

/// A non-owning view of a UTF-16 buffer of `size` units; every write keeps it terminated.
class UString {
public:
    UString(char16* buffer, int32 size) noexcept : thisBuffer(buffer), thisSize(size) {}

    int32 getSize() const noexcept { return thisSize; }
    int32 getLength() const noexcept;
    const char16* data() const noexcept { return thisBuffer; }
    operator const char16*() const noexcept { return thisBuffer; }

    /// Copies at most size - 1 units (or srcSize when 0 <= srcSize < size), stopping at the source's
    /// terminator; the result is always terminated.
    UString& assign(const char16* src, int32 srcSize = -1) noexcept;
    UString& append(const char16* src, int32 srcSize = -1) noexcept;
    const UString& copyTo(char16* dst, int32 dstSize) const noexcept;
    /// ASCII/Latin-1 in, widened per byte.
    UString& fromAscii(const char* src, int32 srcSize = -1) noexcept;
    UString& assign(const char* src, int32 srcSize = -1) noexcept { return fromAscii(src, srcSize); }
    /// Narrows to 8 bits (units above 0xFF become '?'); always terminated.
    const UString& toAscii(char* dst, int32 dstSize) const noexcept;

    // Numbers are printed and read in the "C" locale, whatever the host set, so the two directions
    // agree. Output longer than the buffer is cut to size - 1 units instead of running past it.
    bool printInt(int64 value) noexcept;
    bool printFloat(double value, int32 precision = 4) noexcept;
    /// One number at the start (after blanks); true only when one was read.
    bool scanInt(int64& value) const noexcept;
    bool scanFloat(double& value) const noexcept;

protected:
    char16* thisBuffer;
    int32 thisSize;
};

/// A UString over its own 128-unit buffer.
class UString128 : public UString {
public:
    UString128(const char16* src = nullptr, int32 srcSize = -1) noexcept : UString(buffer, 128) {
        buffer[0] = 0;
        if (src) assign(src, srcSize);
    }
    UString128(const char* src, int32 srcSize = -1) noexcept : UString(buffer, 128) {
        buffer[0] = 0;
        if (src) fromAscii(src, srcSize);
    }

private:
    char16 buffer[128];
};

} // namespace Steinberg
