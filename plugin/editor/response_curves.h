// The response plot's data: the preamp's small-signal response for two settings.
#pragma once

#include <vector>

#include "plugin/dsp/q729_setting.h"

namespace hgui {

inline constexpr int CURVE_POINTS = 120;

/// Frequency of curve point i: 20 Hz to 20 kHz, log-spaced over 119 steps.
double curveHz(int i) noexcept;

/// |S(f)| of the 15" driver in its vented box, voice-coil inductance and HF roll-off.
double speakerMagnitude(double hz) noexcept;

/// Fills out with 120 levels in dB re 1 kHz for this setting (never below -240 dB).
/// Builds one netlist and solves it 121 times. Allocates; main thread.
void responseCurve(const q729::HSetting& setting, double sampleRate, std::vector<double>& out);

/// The plotted pair: the current setting (power amp off) and the service setting (tone
/// and volume at 10, EQ flat, the current jack, level and speaker switch).
void computeCurves(const q729::HSetting& now, double sampleRate, std::vector<double>& current,
                   std::vector<double>& service);

} // namespace hgui
