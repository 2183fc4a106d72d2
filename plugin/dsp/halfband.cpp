// Coefficients of the elliptic half-band filters (see halfband.h), from the zeros of the
// elliptic rational function computed with Jacobi theta series.
#include "plugin/dsp/halfband.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace q729 {

void designHalfband(int count, double transition, double* coefs) noexcept {
    const double pi = std::numbers::pi;
    const int order = 2 * count + 1;
    // Selectivity from the passband edge 0.25 - transition (fraction of the high rate).
    const double t = std::tan((1.0 - 4.0 * transition) * pi / 4.0);
    const double k = t * t;
    const double kp = std::sqrt(1.0 - k * k);
    const double e = 0.5 * (1.0 - std::sqrt(kp)) / (1.0 + std::sqrt(kp));
    const double q = e + 2.0 * std::pow(e, 5) + 15.0 * std::pow(e, 9) + 150.0 * std::pow(e, 13); // nome
    for (int i = 1; i <= count; ++i) {
        double num = 0.0, den = 0.0;
        for (int m = 0; m < 12; ++m) {
            const double sign = m % 2 == 0 ? 1.0 : -1.0;
            num += sign * std::pow(q, m * (m + 1)) * std::sin((2 * m + 1) * pi * i / order);
            if (m > 0) den += sign * std::pow(q, m * m) * std::cos(2 * m * pi * i / order);
        }
        const double w = 2.0 * std::pow(q, 0.25) * num / (1.0 + 2.0 * den);
        const double w2 = w * w;
        const double a = std::sqrt((1.0 - w2 * k) * (1.0 - w2 / k)) / (1.0 + w2);
        coefs[i - 1] = (1.0 - a) / (1.0 + a);
    }
    std::sort(coefs, coefs + count);
}

} // namespace q729
