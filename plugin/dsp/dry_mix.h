// The clean input beside the amp: the DI blend (mixed before the output level) and the
// bypass cross-fade (after it). Audio thread.
#pragma once

#include <cstdint>

namespace q729 {

class DryMix {
public:
    /// Gain of the clean part against the digital input. At the service setting (volume,
    /// treble, middle, bass at 10, EQ flat, power amp and speaker off) the amp's output has
    /// 1.609 times the RMS of its input over the demo riff of q729-render (+4.1 dB; a 1 kHz
    /// sine comes out 1.75 times, +4.9 dB), and it is in phase with it at the bass's
    /// frequencies (correlation +0.78): the clean part, scaled to the same RMS, adds to the
    /// amp rather than cancelling it, and 50 % is an even mix.
    static constexpr double DI_GAIN = 1.609;
    /// Length of the bypass cross-fade.
    static constexpr double BYPASS_FADE_S = 0.005;

    /// New targets: the amp's share in percent (0-100) and the bypass switch.
    void setTarget(double blendPercent, bool bypass) noexcept;
    /// The next block starts at the targets (after a restart or a state load: nothing glides).
    void jump() noexcept;

    /// Mixes the clean part into the amp's output, frames [0, n): amp = w·amp + (1 − w)·
    /// DI_GAIN·dry, the amp's share w gliding like the output level. b and db are the second
    /// channel or null. Nothing changes while w stands at 1.
    void blend(float* a, const float* da, float* b, const float* db, uint32_t n, double fs) noexcept;

    /// Cross-fades from the output toward the clean input while bypassed, and back: a linear
    /// fade over BYPASS_FADE_S. Nothing changes while not bypassed; while fully bypassed the
    /// output is the clean input itself.
    void bypass(float* a, const float* da, float* b, const float* db, uint32_t n, double fs) noexcept;

private:
    double wTarget_ = 1.0;
    double w_ = -1.0;       // the amp's share now; negative: start at the target
    double byTarget_ = 0.0;
    double by_ = -1.0;      // share of the clean input after the output level; negative: as w_
};

} // namespace q729
