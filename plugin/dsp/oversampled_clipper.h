// The power-amp clipper run at four times the host's rate with a first-order antiderivative
// (the average of the curve between consecutive samples), so the harmonics it makes are
// filtered before they can fold back below half the host's rate.
#pragma once

#include <cmath>

#include "plugin/dsp/halfband.h"
#include "plugin/dsp/lowpass_cheby2.h"

namespace q729 {

/// One base-rate sample in, one out; slow signals come out as clip42 of the input. All its
/// filters have fixed coefficients relative to the rate, so one design serves every rate.
/// Below the knee it is a linear low-pass flat within 0.02 dB up to 0.23 of the rate.
/// State: about 40 doubles; its impulse response has decayed 120 dB within 100 samples.
class OversampledClipper {
public:
    OversampledClipper() noexcept;

    double step(double e) noexcept {
        // Beyond a gigavolt the curve is 42 V to the last digit; bounding the drive keeps the
        // antiderivative finite. NaN passes (the engine resets on it).
        if (std::fabs(e) > 1e9) e = std::copysign(1e9, e);
        double a, b, x[4];
        up1_.up(e, a, b);
        up2_.up(a, x[0], x[1]);
        up2_.up(b, x[2], x[3]);
        for (double& v : x) v = average(v);
        lp_.step(down2_.down(x[0], x[1]));          // the 2x sample that is dropped
        const double y = lp_.step(down2_.down(x[2], x[3]));
        // Undo the averaging's droop (a half-sample at four times the rate).
        const double out = (y - shelf_ * shelfX_) * shelfGain_;
        shelfX_ = y;
        return out;
    }

    /// Clears all signal state (the clipper then starts from silence).
    void reset() noexcept;

    /// Number of base-rate samples after which the response to a unit impulse stays below
    /// 1e-6 of its peak: the tail a silent input still produces.
    static constexpr int TAIL = 100;

private:
    // Mean of clip42 over the straight line from the previous input to v.
    double average(double v) noexcept;

    Halfband up1_, up2_, down2_;
    Cheby2Lowpass7 lp_;                // halves the rate, stopband from a quarter of 2x
    double prevV_ = 0.0, prevF_ = 0.0; // previous 4x input and its antiderivative
    double shelf_ = 0.0, shelfGain_ = 1.0, shelfX_ = 0.0;
};

} // namespace q729
