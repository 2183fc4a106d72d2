// Fixed-buffer UTF-16 text helpers shared by the SDK helper classes.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "sdk/vst3/helpers/fobject.h"
#include "sdk/vst3/vst3.h"

namespace Steinberg::Vst {

/// Copies at most size - 1 units and always terminates (the 127+terminator style of String128).
inline void copyTChars(TChar* dst, int32 size, const TChar* src) {
    if (!dst || size <= 0) return;
    int32 i = 0;
    if (src)
        for (; i < size - 1 && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
}

inline void copyTChars(String128 dst, const TChar* src) { copyTChars(dst, 128, src); }

/// Copies a full-length UTF-16 string into a String128, terminated at unit 127 at the latest.
inline void copyTChars(String128 dst, const std::u16string& src) { copyTChars(dst, 128, src.c_str()); }

/// Widens ASCII text into a terminated String128 (at most 127 units).
inline void asciiToString128(String128 dst, const char* src) {
    int32 i = 0;
    if (src)
        for (; i < 127 && src[i]; ++i) dst[i] = static_cast<unsigned char>(src[i]);
    dst[i] = 0;
}

/// Length of a terminated UTF-16 text.
inline size_t tcharLength(const TChar* s) {
    size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

/// ASCII-only narrowing for number scanning; anything else becomes '?', which stops a scan.
inline std::string string128ToAscii(const TChar* s, size_t max = 128) {
    std::string out;
    if (!s) return out;
    for (size_t i = 0; i < max && s[i]; ++i) out.push_back(s[i] < 0x80 ? static_cast<char>(s[i]) : '?');
    return out;
}

} // namespace Steinberg::Vst
