// The parameter rows and their choice names.
#include "plugin/params_table.h"

namespace {
// A name's position in its list is the parameter value it stands for: textValue turns "LOW (-12
// dB)" into 1. Typed text is matched against these words, so rewording one changes what a user can
// type.
const char* const N_INP[2] = {"HIGH", "LOW (-12 dB)"};
const char* const N_ONOFF[2] = {"Off", "On"};
const char* const N_TAP[3] = {"Log 15 %", "Log 10 %", "Linear"};
} // namespace

namespace qsin {
const char* const N_REF[2] = {"Peak of your playing (auto)", "0 dBFS (fixed, before this version)"};
const char* const N_CAB[2] = {"Speaker model", "Impulse response"};
}

// Only the order ties a row to its ParamId, so a row inserted in the middle shifts the ids after
// it. In a choice row, count must equal the length of the name list, which is indexed up to count
// - 1, and max is count - 1. The default of the two IR cuts doubles as their off value: valueText
// shows "Off" exactly there.
const ParamDef PD[PD_COUNT] = {
    {"Input jack", 0.0, 1.0, 0.0, N_INP, 2},
    {"Volume", 0.0, 10.0, 5.0, nullptr, 0},
    {"Treble", 0.0, 10.0, 5.0, nullptr, 0},
    {"Middle", 0.0, 10.0, 5.0, nullptr, 0},
    {"Bass", 0.0, 10.0, 5.0, nullptr, 0},
    {"EQ 60 Hz", -5.0, 5.0, 0.0, nullptr, 0},
    {"EQ 150 Hz", -5.0, 5.0, 0.0, nullptr, 0},
    {"EQ 320 Hz", -5.0, 5.0, 0.0, nullptr, 0},
    {"EQ 640 Hz", -5.0, 5.0, 0.0, nullptr, 0},
    {"EQ 1250 Hz", -5.0, 5.0, 0.0, nullptr, 0},
    {"Pot taper (volume, tone)", 0.0, 2.0, 0.0, N_TAP, 3},
    {"Power amp (MA board, clipping at 42 V)", 0.0, 1.0, 0.0, N_ONOFF, 2},
    {"Instrument level (mV peak)", 1.0, 5000.0, 100.0, nullptr, 0},
    {"Speaker (15\" CB158, Portaflex-size vented box)", 0.0, 1.0, 0.0, N_ONOFF, 2},
    {"Output level (dB)", -36.0, 24.0, 17.0, nullptr, 0},
    {"Input reference", 0.0, 1.0, 0.0, qsin::N_REF, 2},
    {"Blend (DI / amp)", 0.0, 100.0, 100.0, nullptr, 0},
    {"Bypass", 0.0, 1.0, 0.0, N_ONOFF, 2},
    // The cabinet in the speaker's place while Speaker is on: the model, or the loaded IR.
    {"Cabinet", 0.0, 1.0, 0.0, qsin::N_CAB, 2},
    {"IR level (dB)", -24.0, 12.0, 0.0, nullptr, 0},
    {"IR low cut (Hz)", 20.0, 500.0, 20.0, nullptr, 0},      // 20: off
    {"IR high cut (Hz)", 1000.0, 20000.0, 20000.0, nullptr, 0}, // 20000: off
};
