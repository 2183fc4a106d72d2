// Half-band low-pass filters as two parallel chains of first-order all-pass sections, one
// chain per polyphase branch, so doubling or halving the rate runs every section at the lower
// rate, one multiplication each. The two chains step together as the two lanes of one vector.
// Causal, no look-ahead.
#pragma once

namespace q729 {

/// Elliptic half-band coefficients for `count` all-pass sections, ascending. `transition` is
/// the half-width of the transition band around a quarter of the high rate, as a fraction of
/// the high rate: the stopband starts at 0.25 + transition. Main thread (uses libm).
void designHalfband(int count, double transition, double* coefs) noexcept;

/// Lane 0: branch 0, lane 1: branch 1.
typedef double HbPair __attribute__((vector_size(16)));

/// Coefficients and states of a half-band filter of 2·N sections (N per branch), used either
/// to double the rate or to halve it; the clipper's loop steps them (see oversampled_clipper.cpp).
/// The ascending coefficients alternate between the branches, the first on branch 0. Each
/// section (a + z^-1)/(1 + a·z^-1) keeps one state w: v = x - a·w, y = a·v + w, then w = v.
template <int N>
struct Halfband {
    HbPair a[N] = {};
    HbPair w[N] = {};                  // one state per section
    double last = 0.0;                 // halving: the previous later input, for branch 1

    void setup(double transition) noexcept {
        double c[2 * N];
        designHalfband(2 * N, transition, c);
        for (int k = 0; k < N; ++k) a[k] = HbPair{c[2 * k], c[2 * k + 1]};
        reset();
    }

    void reset() noexcept {
        for (int k = 0; k < N; ++k) w[k] = HbPair{0.0, 0.0};
        last = 0.0;
    }
};

} // namespace q729
