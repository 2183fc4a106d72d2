// Control laws: exponential pot tapers (B^x - 1)/(B - 1) with T(0.5) = 1/(sqrt(B) + 1).
#include "plugin/dsp/control_laws.h"

#include <algorithm>
#include <cmath>

namespace q729 {

double potTaper(double taper, double x) noexcept {
    const double g = std::round(taper); // halves away from zero
    if (g >= 2.0) return x;
    if (g >= 1.0) return (std::pow(81.0, x) - 1.0) / 80.0;
    return (std::pow(32.111111111111114, x) - 1.0) / 31.111111111111114; // B = 289/9; also NaN
}

HSetting controlSetting(const double (&P)[16]) noexcept {
    HSetting s;
    const double taper = P[10];
    s.treble = potTaper(taper, P[2] / 10.0);
    s.bass = potTaper(taper, P[4] / 10.0);   // field order differs from parameter order
    s.middle = potTaper(taper, P[3] / 10.0);
    s.volume = std::max(0.001, potTaper(taper, P[1] / 10.0));
    for (int k = 0; k < 5; ++k) s.eq[k] = 1.0 - (P[5 + k] + 5.0) / 10.0;
    s.level = P[12] / 1000.0;
    s.inGain = P[0] > 0.5 ? LOW_JACK_GAIN : 1.0;
    s.powerAmp = P[11] > 0.5;
    s.speaker = P[13] > 0.5;
    return s;
}

} // namespace q729
