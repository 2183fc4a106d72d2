// The control strip under the photo: header, switches, power-amp meter, BLEND/INPUT/OUTPUT knobs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "plugin/editor/layout.h"
#include "plugin/editor/painters.h"
#include "plugin/editor/preset_bar.h"
#include "plugin/editor/widgets.h"
#include "version.h"

namespace hgui {

using qsw::rgb;
using qsw::text;

namespace {

constexpr double PI = std::numbers::pi;
constexpr double PA_LIMIT_VOLTS = 42.0;
constexpr double TEXT_GAP = 8.0;  // least room between two texts, lower-area units
constexpr int32_t P_CABINET_CHOICE = 18;

// How much a 12-unit text has grown over its design size to stay readable (0 at the
// default size and above). Rows drift apart by a share of it so that the ascenders of
// one row stay clear of the descenders of the row above.
double growth(cairo_t* cr) { return qsw::fontSize(cr, 12.0) - 12.0; }

double inkWidth(cairo_t* cr, const char* s, double size, bool bold) {
    return qsw::measure(cr, s, size, bold).width;
}

// Tallest ascent and deepest descent of a normal-weight text at a design size.
double ascentOf(cairo_t* cr, double size) { return -qsw::measure(cr, "(dhl", size, false).y_bearing; }
double descentOf(cairo_t* cr, double size) {
    const cairo_text_extents_t e = qsw::measure(cr, "(gpy", size, false);
    return e.y_bearing + e.height;
}

// Room kept between stacked lines: 1.5 device pixels, for the rounding of hinted glyphs.
double lineGap(cairo_t* cr) {
    double dx = 1.5, dy = 0.0;
    cairo_device_to_user_distance(cr, &dx, &dy);
    return std::hypot(dx, dy);
}

void paMeter(cairo_t* cr, const PaintSnapshot& snap) {
    const bool on = snap.p[11] > 0.5;
    const double row = 38.0 + 0.35 * growth(cr);
    if (on) rgb(cr, 220, 222, 226);
    else rgb(cr, 106, 106, 104);
    text(cr, "POWER AMP PEAK", 440.0, row, 14.0, true, 0);
    // The note shares the title's line. Where the two would meet it is set a little
    // smaller, and where that would take it under the least readable size, shortened.
    const double room = 760.0 - (440.0 + inkWidth(cr, "POWER AMP PEAK", 14.0, true)) - TEXT_GAP;
    const char* note = "before clipping, 0 dB = 42 V";
    double noteSize = 12.0;
    if (const double full = inkWidth(cr, note, 12.0, false); full > room) {
        noteSize = 12.0 * room / full;
        // Hinted glyphs do not shrink in proportion: a step or two more may be needed.
        for (int i = 0; i < 3 && inkWidth(cr, note, noteSize, false) > room; ++i) noteSize *= 0.97;
        if (qsw::fontSize(cr, noteSize) > noteSize || inkWidth(cr, note, noteSize, false) > room) {
            note = "0 dB = 42 V";
            noteSize = 12.0;
        }
    }
    rgb(cr, 141, 145, 154);
    text(cr, note, 760.0, row, noteSize, false, 2);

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

// subX: where the sub text is centred (the knob's x unless its neighbour needs room).
void levelKnob(cairo_t* cr, const PaintSnapshot& snap, int32_t k, const char* title, const std::string& sub,
               double subX, bool dimmed) {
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
    text(cr, sub.c_str(), subX, stripRows(cr).knobSub, 12.0, false, 1);
}

// Sub texts of one row, each centred on its x where its neighbours leave room.
void subRow(cairo_t* cr, const char* const* texts, const double* xs, size_t n, double baseline, double lo,
            double hi) {
    std::vector<double> x(xs, xs + n), w(n);
    for (size_t i = 0; i < n; ++i) w[i] = inkWidth(cr, texts[i], 12.0, false);
    const std::vector<double> at = qsw::spreadRow(x, w, TEXT_GAP, lo, hi);
    for (size_t i = 0; i < n; ++i) text(cr, texts[i], at[i], baseline, 12.0, false, 1);
}

// The readout's short form: the name and the value, without the parenthesis.
// The status line within width: its last " · " parts dropped first, then cut short.
std::string fittedStatus(cairo_t* cr, std::string s, double width) {
    while (inkWidth(cr, s.c_str(), 12.0, false) > width) {
        const size_t cut = s.rfind(" \u00b7 ");
        if (cut != std::string::npos) {
            s.resize(cut);
            continue;
        }
        while (!s.empty() && inkWidth(cr, (s + "...").c_str(), 12.0, false) > width) {
            s.pop_back();
            while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xc0) == 0x80) s.pop_back();
            if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xc0) s.pop_back();
        }
        return s.empty() ? s : s + "...";
    }
    return s;
}

std::string shortReadout(const std::string& full) {
    const size_t cut = full.find(" (");
    return cut == std::string::npos ? full : full.substr(0, cut);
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

std::string blendText(double percent) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.0f %% amp", percent);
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
    if (k == KNOB_BLEND) {
        std::snprintf(buf, sizeof buf, "BLEND  %.0f %% amp, %.0f %% DI", snap.p[16], 100.0 - snap.p[16]);
        return buf;
    }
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

    const double header = 20.0 - 0.35 * growth(cr);
    rgb(cr, 108, 112, 121);
    text(cr, "PLUGIN VERSION " Q729_VERSION, 16.0, header, 12.0, false, 0);
    rgb(cr, 141, 145, 154);
    double lo = PB_BUTTONS_X1 + TEXT_GAP; // right of the preset bar and its buttons
    const std::string status = fittedStatus(cr, snap.status, 1184.0 - lo);
    text(cr, status.c_str(), 1184.0, header, 12.0, false, 2);
    const double hi = 1184.0 - inkWidth(cr, status.c_str(), 12.0, false) - TEXT_GAP;
    // The host's bypass switch drives the bypass parameter; the editor says when it is on,
    // since the panel alone would not tell why the amp is not heard. Where a long status
    // leaves no room (the smallest sizes), the host's own switch shows it.
    const double bypassW = inkWidth(cr, "BYPASSED", 12.0, true);
    if (p[17] >= 0.5 && bypassW <= hi - lo) {
        rgb(cr, 255, 140, 110);
        text(cr, "BYPASSED", lo, header, 12.0, true, 0);
        lo += bypassW + TEXT_GAP;
    }
    // The value under the pointer, in the free middle of the header band: centred on 560
    // where it fits between the preset bar and the status, else shortened or left out.
    std::string readout = readoutText(snap);
    if (!readout.empty()) {
        double w = inkWidth(cr, readout.c_str(), 12.0, true);
        if (w > hi - lo) {
            readout = shortReadout(readout);
            w = inkWidth(cr, readout.c_str(), 12.0, true);
        }
        if (w <= hi - lo) {
            rgb(cr, 255, 211, 77);
            text(cr, readout.c_str(), std::clamp(560.0, lo + w / 2.0, hi - w / 2.0), header, 12.0, true, 1);
        }
    }

    static const char* const ON_OFF[2] = {"ON", "OFF"};
    qsw::toggle(cr, 64.0, 0.0, p[11] > 0.5 ? 0 : 1, 2, "POWER AMP", ON_OFF, nullptr, false);
    qsw::toggle(cr, 186.0, 0.0, p[13] > 0.5 ? 0 : 1, 2, "SPEAKER", ON_OFF, nullptr, false);
    qsw::taperSwitch(cr, 306.0, 0.0, taperIndex(p[10]), nullptr);
    // Under SPEAKER: the cabinet that plays when it is on (the model, or the IR chosen in the
    // cabinet band).
    const bool irChosen = P_CABINET_CHOICE < PARAMS_SHOWN && p[P_CABINET_CHOICE] > 0.5;
    const char* const SWITCH_SUB[3] = {"MA board", irChosen ? "impulse response" : "15\" CB158, 78 l",
                                       "volume and tone"};
    static constexpr double SWITCH_X[3] = {64.0, 186.0, 306.0};
    rgb(cr, 154, 158, 166);
    subRow(cr, SWITCH_SUB, SWITCH_X, 3, 144.0, 4.0, 432.0);
    paMeter(cr, snap);

    const bool paOn = p[11] > 0.5;
    const std::string inSub = paOn ? inputText(p[12]) : "(used with power amp)";
    const std::string outSub = outputText(p[14]);
    const std::string blendSub = blendText(p[16]);
    // Left to right: BLEND, INPUT, OUTPUT.
    const std::vector<double> subX = qsw::spreadRow(
        {KN_X[2], KN_X[0], KN_X[1]},
        {inkWidth(cr, blendSub.c_str(), 12.0, false), inkWidth(cr, inSub.c_str(), 12.0, false),
         inkWidth(cr, outSub.c_str(), 12.0, false)},
        TEXT_GAP, 770.0, 1196.0);
    levelKnob(cr, snap, KNOB_BLEND, "BLEND", blendSub, subX[0], false);
    levelKnob(cr, snap, KNOB_INPUT, "INPUT", inSub, subX[1], !paOn);
    levelKnob(cr, snap, KNOB_OUTPUT, "OUTPUT", outSub, subX[2], false);
}

StripRows stripRows(cairo_t* cr) {
    // Under each level knob: title (caps, baseline 114), sub text, reference line. At the
    // design sizes they sit at 114, 131 and 148; texts grown to stay readable push the
    // lines below them down.
    StripRows r;
    const double gap = lineGap(cr);
    r.knobSub = std::max(131.0, 114.0 + gap + ascentOf(cr, 12.0));
    r.reference = std::max(148.0, r.knobSub + descentOf(cr, 12.0) + gap + ascentOf(cr, 11.0));
    r.referenceBottom = r.reference + descentOf(cr, 11.0) + gap;
    return r;
}

void paintReferenceLine(cairo_t* cr, const PaintSnapshot& snap) {
    // Drawn after the plot's background, which starts just under its baseline, so that
    // its descenders stay whole.
    rgb(cr, 154, 158, 166);
    text(cr, referenceText(snap).c_str(), KN_X[0], stripRows(cr).reference, 11.0, false, 1);
}

} // namespace hgui
