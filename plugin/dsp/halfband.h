// Half-band low-pass filters as two parallel chains of first-order all-pass sections: one
// chain per polyphase branch, so doubling or halving the rate runs every section at the lower
// rate, one multiplication each. Causal, no look-ahead.
#pragma once

namespace q729 {

/// Elliptic half-band coefficients for `count` all-pass sections, ascending. `transition` is
/// the half-width of the transition band around a quarter of the high rate, as a fraction of
/// the high rate: the stopband starts at 0.25 + transition. Main thread (uses libm).
void designHalfband(int count, double transition, double* coefs) noexcept;

/// One all-pass chain (a0 + z^-1)/(1 + a0·z^-1)·... of up to 2 sections.
struct AllpassChain2 {
    double a[2] = {};
    double x1[2] = {}, y1[2] = {};
    int n = 0;

    double step(double x) noexcept {
        for (int k = 0; k < n; ++k) {
            const double y = a[k] * (x - y1[k]) + x1[k];
            x1[k] = x;
            y1[k] = y;
            x = y;
        }
        return x;
    }
    void reset() noexcept { x1[0] = x1[1] = y1[0] = y1[1] = 0.0; }
};

/// A half-band filter of up to 4 sections, used either to double the rate (up) or to halve
/// it (down). The sections alternate between the branches: even-indexed ones on branch 0.
struct Halfband {
    AllpassChain2 b0, b1;
    double last = 0.0;                 // the previous odd input of down()

    void setup(int count, double transition) noexcept {
        double c[4] = {};
        designHalfband(count, transition, c);
        b0 = {};
        b1 = {};
        for (int k = 0; k < count; ++k) {
            AllpassChain2& b = k % 2 == 0 ? b0 : b1;
            b.a[b.n++] = c[k];
        }
        last = 0.0;
    }

    /// One low-rate sample in, two high-rate samples out (in time order). Unity gain.
    void up(double x, double& first, double& second) noexcept {
        first = b0.step(x);
        second = b1.step(x);
    }

    /// Two high-rate samples in (in time order), one low-rate sample out. Unity gain.
    double down(double first, double second) noexcept {
        const double y = 0.5 * (b0.step(first) + b1.step(last));
        last = second;
        return y;
    }

    void reset() noexcept {
        b0.reset();
        b1.reset();
        last = 0.0;
    }
};

} // namespace q729
