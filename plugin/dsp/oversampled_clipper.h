// The power-amp clipper run at four times the host's rate with a first-order antiderivative
// (the average of the curve between consecutive samples), so the harmonics it makes are
// filtered before they can fold back below half the host's rate.
#pragma once

#include <cmath>

#include "plugin/dsp/halfband.h"
#include "plugin/dsp/lowpass_cheby2.h"

namespace q729 {

/// Base-rate samples in, the same number out; slow signals come out as clip42 of the input.
/// Its filters have fixed coefficients relative to the rate, so one design serves every
/// rate. Below the knee it is linear and flat within 0.03 dB up to 0.23 of the rate.
/// State: about 30 doubles.
class OversampledClipper {
public:
    OversampledClipper() noexcept;

    /// Processes `n` samples in place. Audio thread; no allocation.
    void run(double* buf, int n) noexcept;

    /// The same as l.run(bufL, n) then r.run(bufR, n), both stepping together.
    static void runPair(OversampledClipper& l, double* bufL, OversampledClipper& r, double* bufR, int n) noexcept;

    /// One sample: the same as run() on a single sample.
    double step(double e) noexcept;

    /// Clears all signal state (the clipper then starts from silence).
    void reset() noexcept;

    /// Scales the remembered signal by `ratio`, as if the past input had been that much
    /// louder or softer: for a jump of the input scale, so the jump does not start with what
    /// the old drive left in the filters.
    void scale(double ratio) noexcept;

    /// Base-rate samples after which the response to an impulse stays below 1e-6 of its peak:
    /// the tail a silent input still produces.
    static constexpr int TAIL = 60;

private:
    // The bodies of run() and runPair(), multi-versioned at load time. Callers in other files
    // reach them through the plain entry points: clang names a multi-versioned function's
    // dispatcher apart from the function, so a call that does not see the attribute could
    // not be linked.
    void runLoop(double* buf, int n) noexcept;
    static void runPairLoop(OversampledClipper& l, double* bufL, OversampledClipper& r, double* bufR, int n) noexcept;

    // Only their coefficients and states are used: runLoop() steps them itself.
    Halfband<1> up1_;                  // 1x -> 2x, 2 sections
    Halfband<1> up2_, down2_;          // 2x <-> 4x, 2 sections
    Cheby2Lowpass6 down1_;             // at 2x before keeping every other sample
    double prevV_ = 0.0, prevF_ = 0.0; // previous 4x input and its antiderivative
    double shelf_ = 0.0, shelfGain_ = 1.0, shelfX_ = 0.0;
};

} // namespace q729
