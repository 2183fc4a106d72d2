// UTF-8 <-> UTF-16 conversion for texts crossing to and from the VST3 host.
#pragma once

#include <string>
#include <string_view>

#include "sdk/vst3/vsttypes.h"

namespace Steinberg::Vst::StringConvert {

// Malformed input never throws: each invalid UTF-8 byte and each lone surrogate becomes U+FFFD.
// The std::string forms allocate (and may throw std::bad_alloc); the fixed-buffer forms do not.

std::u16string convert(std::string_view utf8);
std::string convert(std::u16string_view utf16);

/// All or nothing: true and a terminated copy when the UTF-16 length is below max; otherwise false
/// and out untouched. A String128 therefore takes at most 127 units.
bool convert(std::string_view utf8, TChar* out, uint32 max) noexcept;
inline bool convert(std::string_view utf8, String128 out) noexcept { return convert(utf8, out, 128); }

/// Up to the terminator. Null gives an empty text.
std::string convert(const TChar* s);
/// Up to the terminator or max units. Null gives an empty text.
std::string convert(const TChar* s, uint32 max);
/// Bytes up to the terminator or max. Null gives an empty text.
std::string convert(const char8* s, uint32 max);

template <typename NumberT>
std::u16string toString(NumberT value) {
    return convert(std::string_view(std::to_string(value)));
}

inline const TChar* toTChar(const std::u16string& s) noexcept { return s.data(); }

/// No allocation. Converts as much as fits in cap - 1 units, never splitting a character, and
/// terminates (cap > 0). Returns the number of units written.
size_t utf8ToUtf16Truncated(const char* utf8, size_t len, char16* out, size_t cap) noexcept;

/// No allocation. Converts up to the terminator or max units into at most cap - 1 bytes, never
/// splitting a character, and terminates (cap > 0). Returns the number of bytes written.
size_t utf16ToUtf8Truncated(const char16* s, size_t max, char* out, size_t cap) noexcept;

} // namespace Steinberg::Vst::StringConvert
