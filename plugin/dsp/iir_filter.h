// A small direct-form-II-transposed IIR filter for the engine's fixed power-amp and speaker filters.
#pragma once

#include "plugin/dsp/bilinear.h"

namespace q729 {

/// Direct form II transposed, order 0..4; order 0 passes the input through.
struct IirFilter {
    int order = 0;
    double b[5] = {};
    double a[5] = {1.0};            // a[0] is 1 and never read
    double z[5] = {};

    /// Designs from an s-domain transfer function (ascending powers of s) by the bilinear
    /// transform at `fs`; the state is cleared.
    static IirFilter design(int order, const double* num, const double* den, double fs) noexcept {
        IirFilter f;
        f.order = order;
        aor::bilinear(num, den, order, fs, f.b, f.a);
        return f;
    }

    void reset() noexcept { for (double& s : z) s = 0.0; }

    /// step() for a filter known to be of order N (1..4): the same arithmetic, unrolled.
    template <int N>
    double stepN(double x) noexcept {
        static_assert(N >= 1 && N <= 4);
        const double y = b[0] * x + z[0];
        for (int k = 0; k + 1 < N; ++k) z[k] = b[k + 1] * x + z[k + 1] - a[k + 1] * y;
        z[N - 1] = b[N] * x - a[N] * y;
        return y;
    }

    double step(double x) noexcept { // audio thread, per sample
        if (order == 0) return x;
        const double y = b[0] * x + z[0];
        for (int k = 0; k + 1 < order; ++k) z[k] = b[k + 1] * x + z[k + 1] - a[k + 1] * y;
        z[order - 1] = b[order] * x - a[order] * y;
        return y;
    }
};

} // namespace q729
