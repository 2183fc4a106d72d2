// The tuner's drawing: the strip's TUNER button and the display in the plot's region.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "plugin/dsp/pitch_tracker.h"
#include "plugin/editor/tuner_view.h"
#include "plugin/editor/widgets.h"

namespace hgui {

using qsw::rgb;
using qsw::text;

namespace {

// Turns one pitch reading into text and draws it as a tuner display. tunerTexts does the
// conversion; paintTuner draws those texts and places the needle from the cents value that comes
// with them. The strip's button and the display's own buttons share one drawing helper. Nothing is
// kept between calls, so each paint depends on its arguments alone.
constexpr double PI = std::numbers::pi;

// Only builds the path; the caller fills and strokes it. cairo_arc joins each arc to the previous
// one with a straight line, which forms the sides, so the corners must stay in this order.
void roundedBox(cairo_t* cr, const TunerBox& b, double r) {
    cairo_new_path(cr);
    cairo_arc(cr, b.x + b.w - r, b.y + r, r, -PI / 2.0, 0.0);
    cairo_arc(cr, b.x + b.w - r, b.y + b.h - r, r, 0.0, PI / 2.0);
    cairo_arc(cr, b.x + r, b.y + b.h - r, r, PI / 2.0, PI);
    cairo_arc(cr, b.x + r, b.y + r, r, PI, 1.5 * PI);
    cairo_close_path(cr);
}

/// A push button: dark, or lit in the colour given.
void button(cairo_t* cr, const TunerBox& b, const char* label, bool lit, double y0 = 0.0) {
    // y0 cancels a translation already on the context: paintTuner has moved down by TUNER_TOP,
    // while paintTunerButton draws untranslated and leaves it 0.
    const TunerBox at = {b.x, b.y - y0, b.w, b.h};
    roundedBox(cr, at, 5.0);
    if (lit) rgb(cr, 255, 211, 77);
    else rgb(cr, 44, 47, 54);
    cairo_fill_preserve(cr);
    rgb(cr, lit ? 255 : 72, lit ? 230 : 76, lit ? 150 : 86);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    if (lit) rgb(cr, 25, 27, 31);
    else rgb(cr, 220, 222, 226);
    text(cr, label, at.x + at.w / 2.0, at.y + at.h / 2.0 + 4.5, 12.0, true, 1);
}

} // namespace

TunerTexts tunerTexts(const TunerPaint& tp) {
    if (!tp.valid) return TunerTexts{std::string(1, '-'), {}, std::string("play one note"), {}, 0.0};
    TunerTexts t;
    char buf[48];
    const tune::Note n = tune::noteOf(tp.hz, tp.refHz);
    t.note = n.name;
    t.octave = std::to_string(n.octave);
    // Rounded before the sign is chosen, so 0.4 reads "0 cents" rather than "+0 cents", and -3.6
    // reads "-4 cents".
    const long c = std::lround(n.cents);
    if (c == 0) std::snprintf(buf, sizeof buf, "0 cents");
    else std::snprintf(buf, sizeof buf, "%+ld cents", c);
    t.cents = buf;
    std::snprintf(buf, sizeof buf, "%.2f Hz", tp.hz);
    t.hz = buf;
    // Keeps the unrounded fraction, held to the ends of the drawn scale.
    t.needleCents = std::clamp(n.cents, -50.0, 50.0);
    return t;
}

void paintTunerButton(cairo_t* cr, bool shown) { button(cr, TUNER_BUTTON, "TUNER", shown); }

void paintTuner(cairo_t* cr, const TunerPaint& tp) {
    const TunerTexts tx = tunerTexts(tp);
    cairo_save(cr);
    cairo_translate(cr, 0.0, TUNER_TOP);
    cairo_rectangle(cr, 0.0, 0.0, 1200.0, 300.0);
    rgb(cr, 20, 22, 26);
    cairo_fill(cr);

    rgb(cr, 200, 204, 212);
    text(cr, "TUNER  (the input, before the amp)", 58.0, 22.0, 13.0, true, 0);

    // Note name and octave, large, in the middle.
    const bool inTune = tp.valid && std::fabs(tx.needleCents) <= 1.0;
    if (!tp.valid) rgb(cr, 90, 94, 102);
    else if (inTune) rgb(cr, 62, 214, 110);
    else rgb(cr, 236, 238, 242);
    text(cr, tx.note.c_str(), 600.0, 98.0, 60.0, true, 1);
    if (!tx.octave.empty()) {
        // The note is centred on 600, so half its measured width finds its right edge; size and
        // weight must match the call that drew it.
        const cairo_text_extents_t e = qsw::measure(cr, tx.note.c_str(), 60.0, true);
        text(cr, tx.octave.c_str(), 600.0 + e.width / 2.0 + 6.0, 98.0, 26.0, true, 0);
    }

    // The scale: a tick per cent, longer every 5 and 10, labels every 10.
    constexpr double BASE = 160.0;
    // The green band covers one cent either side of zero, the same limit as inTune.
    cairo_rectangle(cr, CENTS_X0 - UNITS_PER_CENT, 122.0, 2.0 * UNITS_PER_CENT, BASE - 122.0);
    rgb(cr, 62, 214, 110, 0.18);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.0);
    for (int c = -50; c <= 50; ++c) {
        const double x = CENTS_X0 + UNITS_PER_CENT * c + 0.5;
        // Tens are tested first because they are also multiples of five: -50 gives 16, -45 gives
        // 10, -44 gives 5.
        const double len = c % 10 == 0 ? 16.0 : (c % 5 == 0 ? 10.0 : 5.0);
        cairo_move_to(cr, x, BASE - len);
        cairo_line_to(cr, x, BASE);
    }
    rgb(cr, 120, 124, 134);
    cairo_stroke(cr);
    cairo_move_to(cr, CENTS_X0 - 50.0 * UNITS_PER_CENT, BASE + 0.5);
    cairo_line_to(cr, CENTS_X0 + 50.0 * UNITS_PER_CENT, BASE + 0.5);
    cairo_stroke(cr);
    rgb(cr, 154, 158, 166);
    for (int c = -50; c <= 50; c += 10) {
        char label[8];
        // Zero has its own format, since "%+d" would print "+0".
        std::snprintf(label, sizeof label, c == 0 ? "0" : "%+d", c);
        text(cr, label, CENTS_X0 + UNITS_PER_CENT * c, BASE + 18.0, 11.0, false, 1);
    }
    text(cr, "flat", CENTS_X0 - 50.0 * UNITS_PER_CENT - 12.0, BASE - 2.0, 12.0, false, 2);
    text(cr, "sharp", CENTS_X0 + 50.0 * UNITS_PER_CENT + 12.0, BASE - 2.0, 12.0, false, 0);

    if (tp.valid) {
        const double x = CENTS_X0 + UNITS_PER_CENT * tx.needleCents;
        if (inTune) rgb(cr, 62, 214, 110);
        else if (std::fabs(tx.needleCents) <= 10.0) rgb(cr, 232, 178, 60);
        else rgb(cr, 255, 84, 62);
        cairo_set_line_width(cr, 3.0);
        cairo_move_to(cr, x, 118.0);
        cairo_line_to(cr, x, BASE + 4.0);
        cairo_stroke(cr);
        // The stroke above cleared the path, so this starts a separate triangle, pointing down and
        // overlapping the needle's top.
        cairo_move_to(cr, x - 7.0, 112.0);
        cairo_line_to(cr, x + 7.0, 112.0);
        cairo_line_to(cr, x, 122.0);
        cairo_close_path(cr);
        cairo_fill(cr);
    }

    // Readouts under the scale.
    rgb(cr, tp.valid ? 236 : 122, tp.valid ? 238 : 122, tp.valid ? 242 : 120);
    text(cr, tx.cents.c_str(), 600.0, 212.0, 16.0, tp.valid, 1);
    rgb(cr, 154, 158, 166);
    if (!tx.hz.empty()) text(cr, tx.hz.c_str(), 600.0, 236.0, 13.0, false, 1);

    // Reference: - A4 = 440 Hz +
    rgb(cr, 154, 158, 166);
    text(cr, "REFERENCE", TUNER_REF_DOWN.x, 222.0, 11.0, true, 0);
    button(cr, TUNER_REF_DOWN, "\u2212", false, TUNER_TOP);
    button(cr, TUNER_REF_UP, "+", false, TUNER_TOP);
    char ref[32];
    std::snprintf(ref, sizeof ref, "A4 = %.0f Hz", tp.refHz);
    rgb(cr, 220, 222, 226);
    // Centred in the gap between the two reference buttons.
    text(cr, ref, (TUNER_REF_DOWN.x + TUNER_REF_DOWN.w + TUNER_REF_UP.x) / 2.0, 250.0, 13.0, false, 1);

    // Mute while tuning.
    rgb(cr, 154, 158, 166);
    text(cr, "MUTE WHILE TUNING", TUNER_MUTE.x + TUNER_MUTE.w, 222.0, 11.0, true, 2);
    button(cr, TUNER_MUTE, tp.mute ? "ON" : "OFF", tp.mute, TUNER_TOP);
    cairo_restore(cr);
}

} // namespace hgui
