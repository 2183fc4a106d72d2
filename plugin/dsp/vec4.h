// Four doubles in one vector register, for the runner's hand-vectorised loops. The helpers
// are small enough to be inlined everywhere, so the by-value vector ABI never shows.
#pragma once

#include <algorithm>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace aor::vec {

using v4d = double __attribute__((vector_size(32)));

inline v4d load4(const double* p) noexcept {
    v4d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(double* p, v4d v) noexcept { std::memcpy(p, &v, sizeof v); }
inline double hsum(v4d v) noexcept { return (v[0] + v[2]) + (v[1] + v[3]); }
inline double hmax(v4d v) noexcept {
    return std::max(std::max(v[0], v[1]), std::max(v[2], v[3]));
}
inline v4d abs4(v4d v) noexcept { return v < 0.0 ? -v : v; }
inline v4d splat(double x) noexcept { return v4d{x, x, x, x}; }

} // namespace aor::vec

#pragma GCC diagnostic pop
