// The preamp ("PA board") of the amplifier as a netlist: tone stack, gain stages, volume,
// phase splitter and the five-band gyrator equaliser.
#pragma once

#include <cstdint>

#include "plugin/dsp/lin_net.h"
#include "plugin/dsp/q729_setting.h"

namespace q729 {

/// The preamp circuit for these parts and controls, capacitors discretised at `fs`.
/// Input source at "in", output at "o". Allocates; any thread.
aor::LinNet netH(const HParts& parts, const HSetting& setting, double fs);

/// netH compiled for output "o" with no probes. Allocates; any thread.
aor::LinSys buildH(const HParts& parts, const HSetting& setting, double fs);

/// The preamp netlist kept for re-description: the first describe() builds it like netH;
/// later calls rewrite the element values (and the EQ wipers' connections) in place, with
/// no allocation and no node-name search, giving the same netlist as netH would.
class HNet {
public:
    aor::LinNet net;

    /// Allocates on the first call only. Audio thread while the engine runs.
    void describe(const HParts& parts, const HSetting& setting, double fs);

    /// Index of a node named by a string that lives as long as the program (the circuit's
    /// literals); remembered by address. -1 for "0".
    int node(const char* name);

private:
    static constexpr int SLOTS = 128;
    const char* keys_[SLOTS] = {};
    int values_[SLOTS] = {};
    bool built_ = false;
};

/// Transistor transconductances: collector bias current / 25.85 mV.
inline constexpr double GM_STAGE1 = 0.054158607350096706;   // 1.4 mA
inline constexpr double GM_GAIN = 0.022746615087040616;     // 0.588 mA
inline constexpr double GM_FOLLOWER = 0.07969052224371373;  // 2.06 mA
inline constexpr double GM_SPLITTER = 0.050522243713733074; // 1.306 mA
inline constexpr double GM_GYRATOR = 0.055705996131528046;  // 1.44 mA

} // namespace q729
