// Small cairo drawing pieces shared by the editor's painters: text, colours, lever switches.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qsw {

/// No text is drawn smaller than this many pixels of a 1x screen: at small window sizes
/// the design sizes (11-14 units) would shrink to 5-6 px and become unreadable. On a
/// screen of scale k the least size is k times this many device pixels.
inline constexpr double MIN_TEXT_PX = 9.0;

/// The least text size in device pixels for the paint under way on this thread
/// (MIN_TEXT_PX times the editor's scale; MIN_TEXT_PX outside a paint).
double& minTextPx();

/// One drawn text: its ink box in device pixels and its font size in device pixels.
struct TextBox {
    std::string text;
    double x0, y0, x1, y1;
    double px;
};

/// While set (one paint, main thread), text() appends every string it draws here.
std::vector<TextBox>*& textLog();

/// The font size in user units that text() really uses for a design size: the design
/// size, raised where it would come out under minTextPx() on the device.
double fontSize(cairo_t* cr, double size);

/// Selects "Sans" at fontSize(size) and measures s.
cairo_text_extents_t measure(cairo_t* cr, const char* s, double size, bool bold);

/// Sets an opaque source colour given as 0-255 components.
inline void rgb(cairo_t* cr, double r, double g, double b, double a = 1.0) {
    cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, a);
}

/// Lays out one row of texts centred on xs where room allows: neighbours are pushed
/// apart, in order, to keep gap between their ink, within lo..hi as far as the row fits.
/// widths are ink widths; the result holds the centre of each text.
std::vector<double> spreadRow(const std::vector<double>& xs, const std::vector<double>& widths, double gap,
                              double lo, double hi);

/// Draws text in "Sans" with its baseline at y. align 0: ink starts at x; 1: ink centred
/// on x; 2: ink ends at x. The caller sets the colour. The size is a design size (see
/// fontSize).
void text(cairo_t* cr, const char* s, double x, double y, double size, bool bold, int32_t align);

/// A two-position lever switch centred at x in the switch row (row top y). selected 0 is
/// the upper position; labels holds the upper and the lower label; null title or sub is
/// skipped. count and flag are carried for callers; only two positions are drawn.
void toggle(cairo_t* cr, double x, double y, int32_t selected, int32_t count, const char* title,
            const char* const labels[2], const char* sub, bool flag);

/// The three-position pot-taper switch at x (LOG 15 %, LOG 10 %, LINEAR); a null sub is
/// skipped.
void taperSwitch(cairo_t* cr, double x, double y, int32_t index, const char* sub);

/// A small filled triangle centred at (cx, cy), pointing left or right (previous / next), in
/// the current colour.
void arrow(cairo_t* cr, double cx, double cy, bool left);

} // namespace qsw
