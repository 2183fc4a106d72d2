// A fixed-order inverse-Chebyshev low-pass (flat passband, equiripple stopband) as cascaded
// sections in direct form II transposed.
#pragma once

namespace q729 {

/// Order 7: three biquads and one first-order section. Unity gain at DC.
struct Cheby2Lowpass7 {
    struct Biquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
        double step(double x) noexcept {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    Biquad s[3];
    double f0 = 1, f1 = 0, fa = 0, fz = 0;   // first-order section

    /// Stopband from `stopEdge` (fraction of the rate it runs at, < 0.5), `stopDb` down.
    /// Main thread (uses libm).
    void design(double stopEdge, double stopDb) noexcept;

    double step(double x) noexcept {
        const double y = f0 * x + fz;
        fz = f1 * x - fa * y;
        return s[2].step(s[1].step(s[0].step(y)));
    }

    void reset() noexcept {
        fz = 0.0;
        for (Biquad& b : s) b.z1 = b.z2 = 0.0;
    }
};

} // namespace q729
