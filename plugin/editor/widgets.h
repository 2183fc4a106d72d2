// Small cairo drawing pieces shared by the editor's painters: text, colours, lever switches.
#pragma once

#include <cairo.h>

#include <cstdint>

namespace qsw {

/// Sets an opaque source colour given as 0-255 components.
inline void rgb(cairo_t* cr, double r, double g, double b, double a = 1.0) {
    cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, a);
}

/// Draws text in "Sans" with its baseline at y. align 0: ink starts at x; 1: ink centred
/// on x; 2: ink ends at x. The caller sets the colour.
void text(cairo_t* cr, const char* s, double x, double y, double size, bool bold, int32_t align);

/// A two-position lever switch centred at x in the switch row (row top y). selected 0 is
/// the upper position; labels holds the upper and the lower label; null title or sub is
/// skipped. count and flag are carried for callers; only two positions are drawn.
void toggle(cairo_t* cr, double x, double y, int32_t selected, int32_t count, const char* title,
            const char* const labels[2], const char* sub, bool flag);

/// The three-position pot-taper switch at x (LOG 15 %, LOG 10 %, LINEAR).
void taperSwitch(cairo_t* cr, double x, double y, int32_t index);

} // namespace qsw
