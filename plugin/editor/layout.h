// Editor geometry: design units, the knob table, and the knob position laws.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "plugin/params_table.h"

namespace hgui {

// The panel band is 1800 x 227 design units (scale s = width / 1800); the lower area
// below it is 1200 x 450 (scale t = width / 1200). Together: 1800 : 902.
inline constexpr double PANEL_W = 1800.0;
inline constexpr double PANEL_H = 227.0;
inline constexpr double LOWER_W = 1200.0;
inline constexpr double LOWER_H = 450.0;
inline constexpr double ASPECT_W = 1800.0;
inline constexpr double ASPECT_H = 902.0;

/// One knob on the panel photo, in panel units. key is carried for reference only.
struct KnobGeom {
    const char* key;
    double x, y, radius;
};

inline constexpr int32_t PANEL_KNOBS = 9;
inline constexpr int32_t KNOB_INPUT = 9;    // lower area, parameter 12
inline constexpr int32_t KNOB_OUTPUT = 10;  // lower area, parameter 14
inline constexpr int32_t KNOB_BLEND = 11;   // lower area, parameter 16
inline constexpr int32_t KNOB_COUNT = 12;
/// Parameter values an editor paint reads: ids 0 to PARAMS_SHOWN - 1.
inline constexpr int32_t PARAMS_SHOWN = PD_COUNT;

inline constexpr KnobGeom HKG[PANEL_KNOBS] = {
    {"vol", 326.0, 122.3, 32.5}, {"t", 456.7, 119.3, 33.0},  {"m", 589.3, 119.3, 34.5},
    {"b", 722.0, 119.3, 33.5},   {"e0", 982.4, 119.8, 33.5}, {"e1", 1112.5, 118.4, 31.6},
    {"e2", 1243.2, 116.9, 33.0}, {"e3", 1374.9, 116.4, 31.6}, {"e4", 1501.6, 116.4, 32.5},
};
inline constexpr int32_t KPARAM[PANEL_KNOBS] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
inline constexpr const char* KNAME[PANEL_KNOBS] = {
    "VOLUME", "TREBLE", "MIDDLE", "BASS", "60 Hz", "150 Hz", "320 Hz", "640 Hz", "1250 Hz"};

/// x of the INPUT, OUTPUT and BLEND knobs in lower-area units (index k - KNOB_INPUT); all
/// at y KN_Y. BLEND sits left of INPUT, between the meter and the level knobs.
inline constexpr double KN_X[3] = {960.0, 1100.0, 830.0};
inline constexpr int32_t LOWER_KNOBS = 3;
inline constexpr double KN_Y = 72.0;
/// Parameters of the three switch zones, left to right: power amp, speaker, pot taper.
inline constexpr int32_t SW_P[3] = {11, 13, 10};

/// Input jacks on the panel, panel units.
inline constexpr double JACK_X[2] = {136.0, 217.0};
inline constexpr double JACK_Y = 120.0;

/// Parameter bound to knob k (0 to KNOB_COUNT - 1).
inline constexpr int32_t knobParam(int32_t k) noexcept {
    return k < PANEL_KNOBS ? KPARAM[k] : (k == KNOB_INPUT ? 12 : k == KNOB_OUTPUT ? 14 : 16);
}

/// Knob position 0-10 from the bound parameter's plain value.
inline double knobPosition(int32_t k, double value) noexcept {
    if (k <= 3) return value;
    if (k < PANEL_KNOBS) return value + 5.0;
    if (k == KNOB_INPUT) return 10.0 * std::log(std::clamp(value, 1.0, 5000.0)) / std::log(5000.0);
    if (k == KNOB_BLEND) return value / 10.0;
    return (value + 36.0) / 60.0 * 10.0;
}

/// Pointer angle in degrees clockwise from straight up: 300 degrees over positions 0-10.
inline constexpr double pointerDegrees(double position) noexcept { return position * 30.0 - 150.0; }

/// Pot-taper switch index 0-2 (LOG 15 %, LOG 10 %, LINEAR) from parameter 10.
inline int32_t taperIndex(double value) noexcept {
    const long n = std::lround(value);
    return n < 1 ? 0 : (n == 1 ? 1 : 2);
}

} // namespace hgui
