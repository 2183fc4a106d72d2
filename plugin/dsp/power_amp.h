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

/// The antiderivative of clip42 that is 0 at 0 (even): e²/2 up to 38 V, then
/// 722 + 38·(m - 38) + 16·ln cosh((m - 38)/4).
inline double clip42Integral(double e) noexcept {
    const double m = std::fabs(e);
    if (!(m > 38.0)) return 0.5 * e * e;
    const double u = (m - 38.0) * 0.25;
    // ln cosh u = u - ln 2 + ln(1 + e^-2u); the last term is below double precision past u = 18.
    double lc = u - 0.6931471805599453;
    if (u < 18.0) lc += std::log1p(std::exp(-2.0 * u));
    return 722.0 + 38.0 * (m - 38.0) + 16.0 * lc;
}

} // namespace q729
