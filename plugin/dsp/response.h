// Small-signal frequency response of a netlist, solved directly in the frequency domain.
#pragma once

#include <complex>
#include <string>

#include "plugin/dsp/lin_net.h"

namespace aor {

/// Phasor V(out)/V(in) at `hz` for a 1 V source at "in". Capacitors count as jωC, so the
/// result does not depend on the rate they were added at. Allocates; any thread.
/// Throws std::out_of_range for a missing "in" or `out` (also "0"). A singular circuit
/// gives a non-finite result.
std::complex<double> responseAt(const LinNet& net, double hz, const std::string& out);

} // namespace aor
