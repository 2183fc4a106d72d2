// The parameters: one static table whose row index is the parameter id everywhere.
#pragma once

#include <cstdint>

/// One row of PD. Values are in plain (panel) units; choices is null for continuous rows.
struct ParamDef {
    const char* name;
    double min;
    double max;
    double def;
    const char* const* choices;
    int32_t count;
};

inline constexpr int32_t PD_COUNT = 22;
/// The amp's own controls (ids 0-15), the ones the control laws read.
inline constexpr int32_t PD_AMP_COUNT = 16;
extern const ParamDef PD[PD_COUNT];

/// Parameter ids, for readability at call sites.
enum ParamId : int32_t {
    P_INPUT_JACK = 0, P_VOLUME, P_TREBLE, P_MIDDLE, P_BASS,
    P_EQ60, P_EQ150, P_EQ320, P_EQ640, P_EQ1250,
    P_TAPER, P_POWER_AMP, P_INSTRUMENT_LEVEL, P_SPEAKER, P_OUTPUT_LEVEL, P_INPUT_REF,
    P_BLEND, P_BYPASS,
    P_CABINET, P_IR_LEVEL, P_IR_LOW_CUT, P_IR_HIGH_CUT,
};

/// Module text of every parameter: the product name without its descriptive tail.
inline constexpr const char* PARAM_MODULE = "Sorvane Q729-II";

namespace qsin {
/// Choice names of "Input reference".
extern const char* const N_REF[2];
/// Choice names of "Cabinet".
extern const char* const N_CAB[2];
}
