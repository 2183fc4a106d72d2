// The power amp's soft clipper ("MA board", clipping toward 42 V).
#pragma once

#include <cmath>

namespace q729 {

/// Linear up to 38 V, then 38 + 4·tanh((|e| - 38)/4), approaching 42 V. Odd, monotonic.
inline double clip42(double e) noexcept {
    const double m = std::fabs(e);
    if (!(m > 38.0)) return e;
    const double c = 38.0 + 4.0 * std::tanh((m - 38.0) * 0.25);
    return e < 0.0 ? -c : c;
}

} // namespace q729
