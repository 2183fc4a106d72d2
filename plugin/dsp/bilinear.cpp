// Bilinear transform by expanding (1 - z⁻¹)^k·(1 + z⁻¹)^(N-k) for every power k of s.
#include "plugin/dsp/bilinear.h"

namespace aor {

namespace {

constexpr int MAX_ORDER = 8;

// Coefficients of (1 - z⁻¹)^k·(1 + z⁻¹)^(order-k), ascending powers of z⁻¹.
void basis(int k, int order, double* p) {
    for (int j = 0; j <= order; ++j) p[j] = 0.0;
    p[0] = 1.0;
    int len = 1;
    for (int f = 0; f < order; ++f) {
        const double sign = f < k ? -1.0 : 1.0;
        for (int j = len; j > 0; --j) p[j] += sign * p[j - 1];
        ++len;
    }
}

} // namespace

void bilinear(const double* num, const double* den, int order, double fs, double* b, double* a) {
    if (order < 0) return;
    if (order > MAX_ORDER) order = MAX_ORDER;
    const double K = 2.0 * fs;
    double p[MAX_ORDER + 1];
    for (int j = 0; j <= order; ++j) b[j] = a[j] = 0.0;
    double Kk = 1.0;
    for (int k = 0; k <= order; ++k) {
        basis(k, order, p);
        for (int j = 0; j <= order; ++j) {
            b[j] += num[k] * Kk * p[j];
            a[j] += den[k] * Kk * p[j];
        }
        Kk *= K;
    }
    const double a0 = a[0];
    for (int j = 0; j <= order; ++j) {
        b[j] /= a0;
        a[j] /= a0;
    }
}

} // namespace aor
