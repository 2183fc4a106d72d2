// The control strip under the photo: header, switches, power-amp meter, INPUT/OUTPUT knobs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "plugin/editor/layout.h"
#include "plugin/editor/painters.h"
#include "plugin/editor/widgets.h"

namespace hgui {

using qsw::rgb;
using qsw::text;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double PA_LIMIT_VOLTS = 42.0;

void paMeter(cairo_t* cr, const PaintSnapshot& snap) {
    const bool on = snap.p[11] > 0.5;
    if (on) rgb(cr, 220, 222, 226);
    else rgb(cr, 106, 106, 104);
    text(cr, "POWER AMP PEAK", 440.0, 38.0, 14.0, true, 0);
    rgb(cr, 141, 145, 154);
    text(cr, "before clipping, 0 dB = 42 V", 760.0, 38.0, 12.0, false, 2);

    cairo_rectangle(cr, 440.0, 50.0, 320.0, 24.0);
    rgb(cr, 15, 17, 20);
    cairo_fill(cr);
    cairo_rectangle(cr, 440.5, 50.5, 319.0, 23.0);
    rgb(cr, 46, 49, 56);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);

    char line[96];
    const double volts = snap.paPeakVolts;
    if (snap.paActive && volts > 0.05) {
        const double db = 20.0 * std::log10(volts / PA_LIMIT_VOLTS);
        const double level = std::clamp((db + 40.0) / 40.0, 0.0, 1.0);
        if (volts >= PA_LIMIT_VOLTS) rgb(cr, 255, 59, 42);
        else if (db > -6.0) rgb(cr, 232, 178, 60);
        else rgb(cr, 62, 194, 90);
        cairo_rectangle(cr, 441.0, 51.0, 318.0 * level, 22.0);
        cairo_fill(cr);
        if (volts >= PA_LIMIT_VOLTS) {
            std::snprintf(line, sizeof line, "clipping: %.0f V asked, %.1fx over", volts, volts / PA_LIMIT_VOLTS);
            rgb(cr, 255, 179, 168);
        } else {
            std::snprintf(line, sizeof line, "%.1f V peak, %.1f dB below the limit", volts, -db);
            rgb(cr, 207, 209, 214);
        }
    } else {
        std::snprintf(line, sizeof line, "%s", on ? "silent" : "off: output is the PA board (linear, relative)");
        rgb(cr, 122, 122, 120);
    }
    text(cr, line, 440.0, 94.0, 13.0, false, 0);

    for (int k = 1; k <= 3; ++k) cairo_rectangle(cr, 440.0 + 80.0 * k - 0.5, 52.0, 1.0, 20.0);
    cairo_set_source_rgba(cr, 1.0, 1.0, 1.0, 0.22);
    cairo_fill(cr);

    rgb(cr, 106, 110, 118);
    text(cr, "-40", 440.0, 114.0, 11.0, false, 0);
    text(cr, "-30", 520.0, 114.0, 11.0, false, 1);
    text(cr, "-20", 600.0, 114.0, 11.0, false, 1);
    text(cr, "-10", 680.0, 114.0, 11.0, false, 1);
    text(cr, "0 dB", 760.0, 114.0, 11.0, false, 2);
}

void levelKnob(cairo_t* cr, const PaintSnapshot& snap, int32_t k, const char* title, const std::string& sub,
               bool dimmed) {
    const double x = KN_X[k - KNOB_INPUT];
    const double y = KN_Y;
    const bool lit = k == snap.dragKnob || k == snap.hoverKnob;
    cairo_new_path(cr);
    cairo_arc(cr, x, y, 22.0, 0.0, 2.0 * PI);
    rgb(cr, 12, 12, 12);
    cairo_fill_preserve(cr);
    rgb(cr, 69, 71, 76);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);

    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, pointerDegrees(knobPosition(k, snap.p[knobParam(k)])) * PI / 180.0);
    cairo_move_to(cr, 0.0, -6.0);
    cairo_line_to(cr, 0.0, -19.0);
    rgb(cr, 242, 242, 238);
    cairo_set_line_width(cr, 4.0);
    cairo_stroke(cr);
    cairo_restore(cr);

    if (lit) {
        cairo_new_path(cr);
        cairo_arc(cr, x, y, 28.0, 0.0, 2.0 * PI);
        rgb(cr, 255, 211, 77);
        cairo_set_line_width(cr, 3.0);
        cairo_stroke(cr);
    }
    if (dimmed) rgb(cr, 106, 106, 104);
    else rgb(cr, 220, 222, 226);
    text(cr, title, x, 114.0, 13.0, true, 1);
    if (!dimmed) rgb(cr, 207, 209, 214);
    text(cr, sub.c_str(), x, 131.0, 12.0, false, 1);
}

std::string referenceText(const PaintSnapshot& snap) {
    if (snap.p[15] > 0.5) return "at 0 dBFS (old) \u00b7 click: auto";
    if (snap.inputPeakDb < -900.0) return "at your peak (not heard yet)";
    char buf[64];
    std::snprintf(buf, sizeof buf, "at your peak (%.1f dBFS) \u00b7 reset", snap.inputPeakDb);
    return buf;
}

} // namespace

std::string inputText(double millivolts) {
    const double dbu = 20.0 * std::log10(std::max(millivolts, 0.000001) / 1000.0 / std::sqrt(2.0) / 0.7745966692);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.0f mV \u00b7 %+.1f dBu", millivolts, dbu);
    return buf;
}

std::string outputText(double db) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%+.1f dB", db);
    return buf;
}

std::string readoutText(const PaintSnapshot& snap) {
    const int32_t k = snap.hoverKnob >= 0 ? snap.hoverKnob : snap.dragKnob;
    if (!snap.showReadout || k < 0 || k >= KNOB_COUNT) return {};
    char buf[96];
    if (k == KNOB_INPUT) return snap.p[11] > 0.5 ? inputText(snap.p[12]) : "(used with power amp)";
    if (k == KNOB_OUTPUT) return outputText(snap.p[14]);
    const double v = snap.p[KPARAM[k]];
    if (k <= 3) std::snprintf(buf, sizeof buf, "%s  %.1f", KNAME[k], v);
    else if (std::fabs(v) < 0.05) std::snprintf(buf, sizeof buf, "%s  0 (flat)", KNAME[k]);
    else std::snprintf(buf, sizeof buf, "%s  %+.1f (end stop about %s10 dB)", KNAME[k], v, v > 0 ? "+" : "-");
    return buf;
}

void paintStrip(cairo_t* cr, const PaintSnapshot& snap) {
    const double* p = snap.p;
    cairo_rectangle(cr, 0.0, 0.0, LOWER_W, 150.0);
    rgb(cr, 25, 27, 31);
    cairo_fill(cr);
    cairo_rectangle(cr, 0.0, 0.0, LOWER_W, 1.0);
    rgb(cr, 42, 45, 51);
    cairo_fill(cr);

    rgb(cr, 108, 112, 121);
    text(cr, "PLUGIN VERSION 1.25", 16.0, 20.0, 12.0, false, 0);
    rgb(cr, 141, 145, 154);
    text(cr, snap.status.c_str(), 1184.0, 20.0, 12.0, false, 2);
    // The value under the pointer, in the free middle of the header band.
    const std::string readout = readoutText(snap);
    if (!readout.empty()) {
        rgb(cr, 255, 211, 77);
        text(cr, readout.c_str(), 560.0, 20.0, 12.0, true, 1);
    }

    static const char* const ON_OFF[2] = {"ON", "OFF"};
    qsw::toggle(cr, 64.0, 0.0, p[11] > 0.5 ? 0 : 1, 2, "POWER AMP", ON_OFF, "MA board", false);
    qsw::toggle(cr, 186.0, 0.0, p[13] > 0.5 ? 0 : 1, 2, "SPEAKER", ON_OFF, "15\" CB158, 78 l", false);
    qsw::taperSwitch(cr, 306.0, 0.0, taperIndex(p[10]));
    paMeter(cr, snap);

    const bool paOn = p[11] > 0.5;
    levelKnob(cr, snap, KNOB_INPUT, "INPUT", paOn ? inputText(p[12]) : "(used with power amp)", !paOn);
    levelKnob(cr, snap, KNOB_OUTPUT, "OUTPUT", outputText(p[14]), false);

    rgb(cr, 154, 158, 166);
    text(cr, referenceText(snap).c_str(), KN_X[0], 148.0, 11.0, false, 1);
}

} // namespace hgui
