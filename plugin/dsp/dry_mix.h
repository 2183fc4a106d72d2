// The clean input beside the amp: the DI blend and the bypass cross-fade. With the level-true
// gain structure the blend joins after the output level, at the DI's own level; with the older
// one it joins before it, scaled to the service setting. The bypass comes after both. Audio
// thread.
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

    /// New targets: the amp's share in percent (0-100), the bypass switch, and where the clean
    /// part joins (levelTrue: after the output level, at unity).
    void setTarget(double blendPercent, bool bypass, bool levelTrue) noexcept;
    /// The level-true structure is in use (blendAfterLevel, not blend).
    bool afterLevel() const noexcept { return after_; }
    /// The next block starts at the targets (after a restart or a state load: nothing glides).
    void jump() noexcept;

    /// Mixes the clean part into the amp's output, frames [0, n): amp = w·amp + (1 − w)·
    /// DI_GAIN·dry, the amp's share w gliding like the output level. b and db are the second
    /// channel or null. Nothing changes while w stands at 1.
    void blend(float* a, const float* da, float* b, const float* db, uint32_t n, double fs) noexcept;
    /// The level-true blend, after the output level: amp = w·amp + (1 − w)·k·dry, k = 1 at rest.
    /// Every preset's output level puts the amp at the DI's loudness, so the two parts are
    /// matched whatever the setting. Coming from the older structure, k starts at `fromGain`
    /// (DI_GAIN times the output gain the older blend had) and glides to 1, so the clean part
    /// does not jump.
    void blendAfterLevel(float* a, const float* da, float* b, const float* db, uint32_t n, double fs,
                         double fromGain) noexcept;

    /// Cross-fades from the output toward the clean input while bypassed, and back: a linear
    /// fade over BYPASS_FADE_S. Nothing changes while not bypassed; while fully bypassed the
    /// output is the clean input itself.
    void bypass(float* a, const float* da, float* b, const float* db, uint32_t n, double fs) noexcept;

private:
    /// One block of the blend: amp = w·amp + (1 − w)·k·dry, w gliding to its target and k to kTo.
    void mix(float* a, const float* da, float* b, const float* db, uint32_t n, double fs, double& k,
             double kTo) noexcept;

    double wTarget_ = 1.0;
    double w_ = -1.0;       // the amp's share now; negative: start at the target
    bool after_ = false;    // the clean part joins after the output level
    double k_ = 1.0;        // the clean part's gain in the level-true blend; negative: take fromGain
    double byTarget_ = 0.0;
    double by_ = -1.0;      // share of the clean input after the output level; negative: as w_
};

} // namespace q729
