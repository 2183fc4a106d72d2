// Number text in the C conventions (dot decimal separator) whatever the process locale is:
// the state text and the parameter texts must read the same on every machine.
#pragma once

#include <cstddef>

/// snprintf in the C locale. Main thread; no allocation after the first call.
int formatC(char* buf, size_t cap, const char* fmt, ...) noexcept __attribute__((format(printf, 3, 4)));

/// strtod in the C locale: the leading number of text, 0 when there is none. With end given,
/// *end is set past the number read (to text itself when there is none).
double parseC(const char* text, const char** end = nullptr) noexcept;
