// Formatting and parsing with a private C locale object instead of the process locale.
#include "plugin/c_numbers.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {

// Created on first use and freed when the module is unloaded (a host may load it many times).
struct CLocale {
    locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    ~CLocale() {
        if (loc) freelocale(loc);
    }
};

locale_t cLocale() noexcept {
    static const CLocale c;
    return c.loc;
}

} // namespace

int formatC(char* buf, size_t cap, const char* fmt, ...) noexcept {
    const locale_t c = cLocale();
    const locale_t old = c ? uselocale(c) : static_cast<locale_t>(nullptr); // this thread only
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buf, cap, fmt, args);
    va_end(args);
    if (c) uselocale(old);
    return n;
}

double parseC(const char* text, const char** end) noexcept {
    if (end) *end = text;
    if (!text) return 0.0;
    const locale_t c = cLocale();
    char* stop = nullptr;
    const double v = c ? strtod_l(text, &stop, c) : std::strtod(text, &stop);
    if (end) *end = stop;
    return v;
}
