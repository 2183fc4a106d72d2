// Text conversion toward the VST3 host.
#pragma once

#include <cstdint>
#include <string>

namespace Clap {

/// UTF-8 to UTF-16 into a fixed buffer of `capacity` units, always terminated. Stops at the
/// text's end, after capacity - 2 units, or at the first malformed sequence (what was decoded
/// so far is kept). Code points above U+FFFF become surrogate pairs while 3 units remain.
void utf8_to_utf16l(const char* text, char16_t* out, uint32_t capacity);

/// UTF-16 to UTF-8 of at most `maxBytes` bytes; stops at the terminator, at a lone surrogate,
/// or before a character that would not fit.
std::string utf16_to_utf8(const char16_t* text, size_t maxBytes);

} // namespace Clap
