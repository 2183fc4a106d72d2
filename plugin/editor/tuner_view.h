// The tuner's place in the editor: the TUNER button on the strip and the display that takes
// the response plot's region while it is shown. Lower-area units throughout.
#pragma once

#include <cairo.h>

#include <string>

namespace hgui {

/// A rectangle in lower-area units.
struct TunerBox {
    double x, y, w, h;
    bool contains(double px, double py) const noexcept { return px >= x && px <= x + w && py >= y && py <= y + h; }
};

/// TUNER button, on the strip under the power-amp meter's scale.
inline constexpr TunerBox TUNER_BUTTON = {440.0, 122.0, 92.0, 24.0};
/// The display region (the response plot's) and, inside it, the reference steps and the mute.
inline constexpr double TUNER_TOP = 150.0;
inline constexpr TunerBox TUNER_REF_DOWN = {58.0, TUNER_TOP + 256.0 - 24.0, 28.0, 26.0};
inline constexpr TunerBox TUNER_REF_UP = {236.0, TUNER_TOP + 256.0 - 24.0, 28.0, 26.0};
inline constexpr TunerBox TUNER_REF_ROW = {58.0, TUNER_TOP + 212.0, 206.0, 72.0}; // the wheel steps it here
inline constexpr TunerBox TUNER_MUTE = {1102.0, TUNER_TOP + 256.0 - 24.0, 80.0, 26.0};
/// Needle scale: +-50 cents over 900 units around x 600.
inline constexpr double CENTS_X0 = 600.0, UNITS_PER_CENT = 9.0;

/// Everything the display draws, copied at the start of a paint.
struct TunerPaint {
    bool valid = false;   // a note is showing
    double hz = 0.0;
    double refHz = 440.0;
    bool mute = false;
};

/// The strip's TUNER button, lit while the tuner is shown.
void paintTunerButton(cairo_t* cr, bool shown);
/// The tuner display over the plot region: note, octave, needle, cents, frequency,
/// reference and mute.
void paintTuner(cairo_t* cr, const TunerPaint& tp);

/// The texts the display shows for a reading: "E" "1", "-3 cents", "41.13 Hz"; the note
/// texts are "-" and empty without one.
struct TunerTexts {
    std::string note, octave, cents, hz;
    double needleCents = 0.0; // clamped to +-50
};
TunerTexts tunerTexts(const TunerPaint& tp);

} // namespace hgui
