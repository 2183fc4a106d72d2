// Prints the power amp's aliasing figures for a built module, and draws the spectrum of a
// 3 kHz sine at hard drive for two modules (before/after) into a PNG.
//
//   q729_alias_report [module.clap]                         the table (default: this build's)
//   q729_alias_report --png out.png before.clap after.clap  the picture, 3 kHz at 800 V, 44.1 kHz
#include <cairo.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <cstring>
#include <string>

#include "plugin/dsp/hcore.h"
#include "tests/alias/alias_probe.h"

namespace {

// Prints aliasing and linear-gain tables for one module, or draws the spectra of two modules into
// a PNG. All measured values come from alias::probe and alias::gainDb, which start a new plug-in
// instance for each run, so rows do not influence each other. main chooses the picture only for
// --png with exactly three paths; otherwise it prints both tables for the same module, where an
// empty path means this build's. An exception from a plug-in that does not start is not caught
// here and ends the program.
void table(const std::string& module) {
    std::printf("%-7s %-8s %-7s %-9s %-12s %-10s %s\n", "fs", "Hz", "drive", "level mV", "worst alias", "at Hz",
                "residual");
    for (double fs : {44100.0, 48000.0}) {
        for (double drive : {80.0, 800.0})
            for (double hz : {1000.0, 2000.0, 3000.0, 4000.0, 5000.0}) {
                const alias::Figures f = alias::probe(fs, hz, drive, false, module);
                std::printf("%-7.0f %-8.1f %-7.0f %-9.1f %-12.1f %-10.0f %.1f\n", fs, f.hz, drive, f.levelMv,
                            f.worstAliasDb, f.worstAliasHz, f.residualDb);
            }
        // Low notes are probed at the hard drive only, which makes 14 rows per rate with the ten
        // above.
        for (double hz : {41.2, 55.0, 98.0, 196.0}) {
            const alias::Figures f = alias::probe(fs, hz, 800.0, false, module);
            std::printf("%-7.0f %-8.1f %-7.0f %-9.1f %-12.1f %-10.0f %.1f\n", fs, f.hz, 800.0, f.levelMv,
                        f.worstAliasDb, f.worstAliasHz, f.residualDb);
        }
    }
}


// Below the knee: the gain the power amp adds, against the plain stage's (shelf, 8.15, high-pass,
// 1/48 at the probe's 10 mV), in dB.
void linear(const std::string& module) {
    // Subtracting the gain with the power amp off cancels the rest of the signal path, so what
    // remains is the stage alone.
    std::printf("\nBelow the knee, power amp on minus off minus the plain stage's gain (dB):\n");
    for (double fs : {44100.0, 48000.0}) {
        // The filter coefficients belong to one sample rate, so each rate needs its own core.
        const q729::HCore core(fs);
        std::printf("  %.0f Hz:", fs);
        for (double hz : {50.0, 200.0, 1000.0, 3000.0, 6000.0, 8000.0, 10000.0}) {
            // gainDb moves the tone to this same frequency, and the filters must be evaluated
            // there too: 50 Hz at 44.1 kHz becomes 50.47 Hz.
            const double f = alias::coherentHz(hz, fs);
            // The 0.010 is the probe's 10 mV in volts and has to follow LOW_MV if that changes.
            // Without the two filters the product is about -55.4 dB.
            const double plain =
                20.0 * std::log10(0.010 * 8.15 / 48.0 * alias::filterGain(core.paGain, f, fs) * alias::filterGain(core.paHp, f, fs));
            std::printf(" %.0f:%+.3f", hz,
                        alias::gainDb(fs, hz, true, module) - alias::gainDb(fs, hz, false, module) - plain);
        }
        std::printf("\n");
    }
}

// Two spectra, one above the other, dB re the fundamental against frequency.
int picture(const char* out, const std::string& before, const std::string& after) {
    const double fs = 44100.0;
    const alias::Figures fb = alias::probe(fs, 3000.0, 800.0, true, before);
    const alias::Figures fa = alias::probe(fs, 3000.0, 800.0, true, after);
    // The height adds up as 30 + 270 + 50 + 270 = 620 for the panels, and the last 52 pixels hold
    // the lower axis labels and the caption.
    const int W = 1000, H = 672, left = 60, right = 20, top = 30, panel = 270, gap = 40;
    cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
    cairo_t* cr = cairo_create(surf);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const double floorDb = -140.0;
    // Draws one panel with its top edge at y0. The title goes above that edge and the frequency
    // labels below the panel, so the space between panels must hold both.
    auto panelAt = [&](int y0, const alias::Figures& f, const char* title) {
        const double pw = W - left - right;
        cairo_set_line_width(cr, 1.0);
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        for (int d = 0; d >= floorDb; d -= 20) {
            // Maps 0 dB to the top edge and floorDb to the bottom; -70 dB lands 135 pixels down,
            // halfway.
            const double y = y0 + panel * (-d / -floorDb);
            cairo_move_to(cr, left, y + 0.5);
            cairo_line_to(cr, left + pw, y + 0.5);
        }
        // Stops at 22 kHz because the axis ends at half the rate, 22.05 kHz.
        for (int k = 0; k <= 22; k += 2) {
            const double x = left + pw * (k * 1000.0 / (fs / 2));
            cairo_move_to(cr, x + 0.5, y0);
            cairo_line_to(cr, x + 0.5, y0 + panel);
        }
        // Strokes all grid lines at once and clears the path, so the curve below does not redraw
        // them in its own colour.
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 11);
        char txt[160];
        for (int d = 0; d >= floorDb; d -= 20) {
            std::snprintf(txt, sizeof txt, "%d", d);
            cairo_move_to(cr, 20, y0 + panel * (-d / -floorDb) + 4);
            cairo_show_text(cr, txt);
        }
        for (int k = 0; k <= 22; k += 4) {
            std::snprintf(txt, sizeof txt, "%d kHz", k);
            cairo_move_to(cr, left + pw * (k * 1000.0 / (fs / 2)) - 12, y0 + panel + 14);
            cairo_show_text(cr, txt);
        }
        cairo_set_font_size(cr, 13);
        std::snprintf(txt, sizeof txt, "%s: strongest alias %.1f dB, inharmonic residual %.1f dB", title,
                      f.worstAliasDb, f.residualDb);
        cairo_move_to(cr, left, y0 - 8);
        cairo_show_text(cr, txt);
        cairo_set_source_rgb(cr, 0.1, 0.3, 0.7);
        cairo_set_line_width(cr, 0.8);
        const size_t n = f.spectrumDb.size();
        // Leaves out DC. The last index, n - 1, is half the sample rate and meets the right edge.
        for (size_t k = 1; k < n; ++k) {
            const double x = left + pw * double(k) / double(n - 1);
            // Bins below the floor are drawn along the bottom edge instead of running into the
            // labels.
            const double d = std::max(f.spectrumDb[k], floorDb);
            const double y = y0 + panel * (-d / -floorDb);
            if (k == 1) cairo_move_to(cr, x, y);
            else cairo_line_to(cr, x, y);
        }
        cairo_stroke(cr);
    };
    panelAt(top, fb, "Before (clipper at 44.1 kHz)");
    panelAt(top + panel + gap + 10, fa, "After");
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_font_size(cr, 12);
    cairo_move_to(cr, left, H - 8);
    cairo_show_text(cr, "3 kHz sine, clipper driven to 800 V peak, 44.1 kHz, speaker off; dB re the fundamental");
    cairo_destroy(cr);
    // Cairo objects keep their first error and ignore later drawing, so a surface that could not
    // be created also shows up in this status. It is read before the surface is released.
    const cairo_status_t st = cairo_surface_write_to_png(surf, out);
    cairo_surface_destroy(surf);
    return st == CAIRO_STATUS_SUCCESS ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--png") == 0) return picture(argv[2], argv[3], argv[4]);
    table(argc > 1 ? argv[1] : "");
    linear(argc > 1 ? argv[1] : "");
    return 0;
}
