// A fixed-order inverse-Chebyshev low-pass (flat passband, equiripple stopband) as cascaded
// sections in direct form II transposed.
#pragma once

namespace q729 {

/// Order 6: three biquads. Unity gain at DC.
struct Cheby2Lowpass6 {
    /// y = b0·x + z1, with the states advanced from the old z1 rather than from y:
    /// z1 = c1·x - a1·z1 + z2 and z2 = c2·x - a2·z1 (c1 = b1 - a1·b0, c2 = b2 - a2·b0), so
    /// each step of the recursion waits on one multiply-add, not two.
    struct Biquad {
        double b0 = 1, c1 = 0, c2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
        double step(double x) noexcept {
            const double y = b0 * x + z1;
            const double z = z1;
            z1 = c1 * x - a1 * z + z2;
            z2 = c2 * x - a2 * z;
            return y;
        }
    };
    Biquad s[3];

    /// Stopband from `stopEdge` (fraction of the rate it runs at, < 0.5), `stopDb` down.
    /// Main thread (uses libm).
    void design(double stopEdge, double stopDb) noexcept;

    double step(double x) noexcept { return s[2].step(s[1].step(s[0].step(x))); }

    void reset() noexcept {
        for (Biquad& b : s) b.z1 = b.z2 = 0.0;
    }
};

} // namespace q729
