// Design of the inverse-Chebyshev low-pass: analog poles and zeros in closed form, then the
// bilinear transform prewarped at the stopband edge.
#include "plugin/dsp/lowpass_cheby2.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace q729 {

void Cheby2Lowpass6::design(double stopEdge, double stopDb) noexcept {
    using cd = std::complex<double>;
    constexpr int N = 6;
    const double pi = std::numbers::pi;
    const double ws = std::tan(pi * stopEdge);               // s = (1 - 1/z)/(1 + 1/z)
    const double eps = 1.0 / std::sqrt(std::pow(10.0, stopDb / 10.0) - 1.0);
    const double mu = std::asinh(1.0 / eps) / N;
    // Sections k = 1..3 pair with their conjugates.
    for (int k = 1; k <= 3; ++k) {
        const double th = pi * (2 * k - 1) / (2.0 * N);
        const cd pc(-std::sinh(mu) * std::sin(th), std::cosh(mu) * std::cos(th)); // Chebyshev I pole
        const cd p = ws / pc;                                                     // inverse: Chebyshev II
        const cd zp = (1.0 + p) / (1.0 - p);
        const double wz = ws / std::cos(th);                                      // zero on the jω axis
        const double phi = 2.0 * std::atan(wz);
        Biquad& b = s[k - 1];
        b.a1 = -2.0 * zp.real();
        b.a2 = std::norm(zp);
        const double c = -2.0 * std::cos(phi);
        const double g = (1.0 + b.a1 + b.a2) / (2.0 + c);                         // unity at DC
        b.b0 = g;
        b.c1 = g * c - b.a1 * g;
        b.c2 = g - b.a2 * g;
        b.z1 = b.z2 = 0.0;
    }
}

} // namespace q729
