// Design and the antiderivative step of the oversampled clipper.
#include "plugin/dsp/oversampled_clipper.h"

#include <cmath>

#include "plugin/dsp/power_amp.h"

namespace q729 {

OversampledClipper::OversampledClipper() noexcept {
    // 1x -> 2x: passband to 0.3 of the base rate untouched, images above 0.7 of it 85 dB down.
    up1_.setup(3, 0.1);
    // 2x -> 4x and back: only the bands near the base rate's multiples matter.
    up2_.setup(2, 0.125);
    down2_.setup(3, 0.125);
    // 2x -> 1x: everything from half the base rate on is 70 dB down before it can fold.
    lp_.design(0.25, 70.0);
    // The averaging at 4x scales a base-rate frequency w by cos(w/8); (1 - a/z)/(1 - a)
    // scales the power by 1 + 2a·(1 - cos w)/(1 - a)². Matched exactly at w0 = 1.4 (9.8 kHz at
    // 44.1 kHz), it stays within 0.01 dB of the inverse below.
    const double w0 = 1.4, c8 = std::cos(w0 / 8.0);
    const double k = (1.0 / (c8 * c8) - 1.0) / (2.0 * (1.0 - std::cos(w0))); // a/(1 - a)²
    shelf_ = ((2.0 * k + 1.0) - std::sqrt((2.0 * k + 1.0) * (2.0 * k + 1.0) - 4.0 * k * k)) / (2.0 * k);
    shelfGain_ = 1.0 / (1.0 - shelf_);
}

void OversampledClipper::reset() noexcept {
    up1_.reset();
    up2_.reset();
    down2_.reset();
    lp_.reset();
    prevV_ = prevF_ = shelfX_ = 0.0;
}

double OversampledClipper::average(double v) noexcept {
    const double p = prevV_;
    prevV_ = v;
    if (std::fabs(v) <= 38.0 && std::fabs(p) <= 38.0) {
        prevF_ = 0.5 * v * v;
        return 0.5 * (v + p);                      // the linear part, exactly
    }
    const double f = clip42Integral(v);
    const double pf = prevF_;
    prevF_ = f;
    const double d = v - p;
    // Where the two inputs nearly coincide the difference quotient loses its digits (the
    // antiderivative grows as 42·|v|); the curve at the midpoint is then the same mean to far
    // better than float precision.
    if (std::fabs(d) < 1e-4 + 1e-7 * std::fabs(v)) return clip42(0.5 * (v + p));
    return (f - pf) / d;
}

} // namespace q729
