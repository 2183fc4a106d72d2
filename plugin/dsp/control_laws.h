// From the sixteen panel values (the amp's own controls, ids 0-15) to the amp's control
// setting: pot tapers, EQ slider positions, instrument level, input jack and stage switches.
#pragma once

#include "plugin/dsp/q729_setting.h"

namespace q729 {

/// Pot taper T(x) for x in 0..1 under the taper choice `taper` (rounded half away from
/// zero): <= 0 "Log 15 %" (T(0.5) = 0.15), 1 "Log 10 %" (T(0.5) = 0.1), >= 2 linear.
double potTaper(double taper, double x) noexcept;

/// The setting for the sixteen parameter values in panel units, indexed by parameter id.
/// Pure; any thread.
HSetting controlSetting(const double (&params)[16]) noexcept;

/// Input-jack gain of the LOW input (-12.2 dB).
inline constexpr double LOW_JACK_GAIN = 0.2445320496623083;

} // namespace q729
