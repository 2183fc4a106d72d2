// Text and lever-switch drawing for the editor's control strip.
#include "plugin/editor/widgets.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qsw {

// Returns a reference to this thread's pointer, so a caller switches logging on by assigning a
// vector and off by assigning null. The vector stays the caller's; nothing here frees it.
std::vector<TextBox>*& textLog() {
    thread_local std::vector<TextBox>* log = nullptr;
    return log;
}

double& minTextPx() {
    thread_local double px = MIN_TEXT_PX;
    return px;
}

double fontSize(cairo_t* cr, double size) {
    // Transforms a vertical vector of the font's length, so scale and rotation both count. With
    // size 12 at scale 0.5, px is 6; against a least size of 9 the result is 12 * 9 / 6 = 18
    // units, which is 9 px on the device. A px of zero returns size unchanged and avoids the
    // division.
    double dx = 0.0, dy = size;
    cairo_user_to_device_distance(cr, &dx, &dy);
    const double px = std::hypot(dx, dy);
    const double least = minTextPx();
    return px > 0.0 && px < least ? size * least / px : size;
}

// Leaves the face and size selected in cr; text() draws with them and logText() reads them back.
cairo_text_extents_t measure(cairo_t* cr, const char* s, double size, bool bold) {
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, fontSize(cr, size));
    cairo_text_extents_t e;
    cairo_text_extents(cr, s, &e);
    return e;
}

// Two passes over the left edges. For xs 10 and 20, widths 20 and 20, gap 4, lo 0 and hi 100, the
// first pass gives lefts 0 and 24, so centres 10 and 34. The texts must come in left-to-right
// order; surplus entries of the longer vector are ignored.
std::vector<double> spreadRow(const std::vector<double>& xs, const std::vector<double>& widths, double gap,
                              double lo, double hi) {
    const size_t n = std::min(xs.size(), widths.size());
    std::vector<double> left(n);
    for (size_t i = 0; i < n; ++i) {
        left[i] = xs[i] - widths[i] / 2.0;
        const double minLeft = i == 0 ? lo : left[i - 1] + widths[i - 1] + gap;
        left[i] = std::max(left[i], minLeft);
    }
    // Pushes back from the right end, which wins over lo when the row is too wide: with hi 40 in
    // the example above, the lefts become 20 and then -4. The gap is kept either way. The loop
    // form counts an unsigned index down to 0 and does nothing for an empty row.
    for (size_t i = n; i-- > 0;) {
        const double maxRight = i + 1 == n ? hi : left[i + 1] - gap;
        left[i] = std::min(left[i], maxRight - widths[i]);
    }
    std::vector<double> centre(n);
    for (size_t i = 0; i < n; ++i) centre[i] = left[i] + widths[i] / 2.0;
    return centre;
}

namespace {

// The ink box of text drawn at (left, y) with extents e, in device pixels.
void logText(cairo_t* cr, const char* s, double left, double y, const cairo_text_extents_t& e) {
    // All four corners are transformed, since under a rotation two opposite ones would not bound
    // the ink.
    double xs[4] = {left + e.x_bearing, left + e.x_bearing + e.width, left + e.x_bearing,
                    left + e.x_bearing + e.width};
    double ys[4] = {y + e.y_bearing, y + e.y_bearing, y + e.y_bearing + e.height, y + e.y_bearing + e.height};
    TextBox b{s, 1e300, 1e300, -1e300, -1e300, 0.0};
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr, &xs[i], &ys[i]);
        b.x0 = std::min(b.x0, xs[i]);
        b.x1 = std::max(b.x1, xs[i]);
        b.y0 = std::min(b.y0, ys[i]);
        b.y1 = std::max(b.y1, ys[i]);
    }
    cairo_matrix_t fm;
    cairo_get_font_matrix(cr, &fm);
    // The font matrix holds the size after fontSize() raised it, so px is the size really drawn,
    // not the design size.
    double dx = fm.xy, dy = fm.yy;  // the font's em, upright
    cairo_user_to_device_distance(cr, &dx, &dy);
    b.px = std::hypot(dx, dy);
    textLog()->push_back(std::move(b));
}

} // namespace

void text(cairo_t* cr, const char* s, double x, double y, double size, bool bold, int32_t align) {
    const cairo_text_extents_t e = measure(cr, s, size, bold);
    // Cairo places the glyph origin, not the ink, so the bearing is taken off. With bearing 1 and
    // width 20, align 2 at x 100 gives left 79 and ink from 80 to 100.
    double left = x - e.x_bearing;
    if (align == 1) left = x - e.width / 2.0 - e.x_bearing;
    else if (align == 2) left = x - e.width - e.x_bearing;
    cairo_move_to(cr, left, y);
    cairo_show_text(cr, s);
    if (textLog()) logText(cr, s, left, y, e);
}

namespace {

constexpr double PI = std::numbers::pi;

void title(cairo_t* cr, double x, double y, const char* s) {
    rgb(cr, 220, 222, 226);
    text(cr, s, x, y + 40.0, 14.0, true, 1);
}

void subText(cairo_t* cr, double x, double y, const char* s) {
    rgb(cr, 154, 158, 166);
    text(cr, s, x, y + 144.0, 12.0, false, 1);
}

// Rounded body, hex nut and its hole: everything of a switch but the lever.
void bodyAndNut(cairo_t* cr, double x, double y) {
    // cairo_show_text leaves a current point after the title; without a new path the first arc
    // would be joined to it by a line.
    cairo_new_path(cr);
    // The four corner arcs are joined by the straight lines cairo adds between them. The body
    // spans x - 19 to x + 19 and y + 52 to y + 124, between the title's baseline and the sub
    // text's.
    cairo_arc(cr, x + 13.0, y + 58.0, 6.0, -PI / 2.0, 0.0);
    cairo_arc(cr, x + 13.0, y + 118.0, 6.0, 0.0, PI / 2.0);
    cairo_arc(cr, x - 13.0, y + 118.0, 6.0, PI / 2.0, PI);
    cairo_arc(cr, x - 13.0, y + 58.0, 6.0, PI, 1.5 * PI);
    cairo_close_path(cr);
    cairo_pattern_t* body = cairo_pattern_create_linear(0.0, y + 52.0, 0.0, y + 124.0);
    cairo_pattern_add_color_stop_rgb(body, 0.0, 0.17, 0.18, 0.2);
    cairo_pattern_add_color_stop_rgb(body, 1.0, 0.08, 0.085, 0.095);
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    // The context keeps its own reference to the source pattern, so ours can go here; the path is
    // kept for the outline.
    cairo_pattern_destroy(body);
    rgb(cr, 62, 65, 72);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
}

void nut(cairo_t* cr, double x, double y) {
    const double cy = y + 88.0;
    cairo_new_path(cr);
    for (int k = 0; k < 6; ++k) {
        // Starting at 30 degrees puts corners straight above and below the centre (k = 1 gives 90
        // degrees) and flat sides left and right.
        const double a = (30.0 + 60.0 * k) * PI / 180.0;
        cairo_line_to(cr, x + 13.0 * std::cos(a), cy + 13.0 * std::sin(a));
    }
    cairo_close_path(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(x - 13.0, y + 75.0, x + 13.0, y + 101.0);
    cairo_pattern_add_color_stop_rgb(g, 0.0, 0.9, 0.9, 0.91);
    cairo_pattern_add_color_stop_rgb(g, 0.5, 0.62, 0.63, 0.65);
    cairo_pattern_add_color_stop_rgb(g, 1.0, 0.38, 0.39, 0.41);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    rgb(cr, 43, 44, 48);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_arc(cr, x, cy, 7.5, 0.0, 2.0 * PI);
    rgb(cr, 27, 28, 31);
    cairo_fill(cr);
}

void dot(cairo_t* cr, double x, double y, bool selected) {
    cairo_new_path(cr);
    cairo_arc(cr, x, y, 2.0, 0.0, 2.0 * PI);
    if (selected) rgb(cr, 255, 217, 138);
    else rgb(cr, 80, 83, 90);
    cairo_fill(cr);
}

// position 0: lever up to y 57; 1: down to y 119.
void lever(cairo_t* cr, double x, double y, int32_t position) {
    const double tip = y + (position == 0 ? 57.0 : 119.0);
    const double dir = position == 0 ? -1.0 : 1.0;
    const double pivot = y + 88.0;
    // The shadow goes first, shifted to the right, so that the shaft and ball cover most of it.
    cairo_new_path(cr);
    cairo_move_to(cr, x - 2.0, pivot);
    cairo_line_to(cr, x + 6.0, tip + 3.0);
    cairo_line_to(cr, x + 12.0, tip + 3.0);
    cairo_line_to(cr, x + 5.0, pivot);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.35);
    cairo_fill(cr);

    // The fill above cleared the path, so the shaft starts afresh; the same holds for the ball's
    // arc after the shaft's fill.
    cairo_move_to(cr, x - 3.5, pivot);
    cairo_line_to(cr, x - 5.5, tip);
    cairo_line_to(cr, x + 5.5, tip);
    cairo_line_to(cr, x + 3.5, pivot);
    cairo_close_path(cr);
    cairo_pattern_t* shaft = cairo_pattern_create_linear(x - 6.0, 0.0, x + 6.0, 0.0);
    cairo_pattern_add_color_stop_rgb(shaft, 0.0, 0.5, 0.51, 0.53);
    cairo_pattern_add_color_stop_rgb(shaft, 0.45, 0.97, 0.97, 0.98);
    cairo_pattern_add_color_stop_rgb(shaft, 1.0, 0.45, 0.46, 0.48);
    cairo_set_source(cr, shaft);
    cairo_fill(cr);
    cairo_pattern_destroy(shaft);

    cairo_arc(cr, x, tip, 7.0, 0.0, 2.0 * PI);
    // The highlight sits left of the ball's centre and towards the pivot: 1 unit below the tip
    // when the lever is up, 3 above it when down.
    cairo_pattern_t* ball = cairo_pattern_create_radial(x - 2.0, tip - 2.0 * dir - 1.0, 1.0, x, tip, 7.5);
    cairo_pattern_add_color_stop_rgb(ball, 0.0, 1.0, 1.0, 1.0);
    cairo_pattern_add_color_stop_rgb(ball, 0.6, 0.78, 0.79, 0.81);
    cairo_pattern_add_color_stop_rgb(ball, 1.0, 0.45, 0.46, 0.48);
    cairo_set_source(cr, ball);
    cairo_fill(cr);
    cairo_pattern_destroy(ball);
}

void positionLabel(cairo_t* cr, double x, double baseline, const char* s, bool selected) {
    if (selected) rgb(cr, 255, 217, 138);
    else rgb(cr, 141, 145, 154);
    text(cr, s, x, baseline, 12.5, selected, 0);
}

} // namespace

void toggle(cairo_t* cr, double x, double y, int32_t selected, int32_t /*count*/, const char* titleText,
            const char* const labels[2], const char* sub, bool /*flag*/) {
    if (titleText) title(cr, x, y, titleText);
    // Painted from back to front: the nut covers the body and the lever covers the nut's hole. Any
    // selected value other than 0 shows the lower position in dots, lever and labels alike.
    bodyAndNut(cr, x, y);
    dot(cr, x + 13.0, y + 61.0, selected == 0);
    dot(cr, x + 13.0, y + 115.0, selected != 0);
    nut(cr, x, y);
    lever(cr, x, y, selected == 0 ? 0 : 1);
    positionLabel(cr, x + 24.0, y + 66.0, labels[0], selected == 0);
    positionLabel(cr, x + 24.0, y + 120.0, labels[1], selected != 0);
    if (sub) subText(cr, x, y, sub);
}

void taperSwitch(cairo_t* cr, double x, double y, int32_t index, const char* sub) {
    static const char* const NAMES[3] = {"LOG 15 %", "LOG 10 %", "LINEAR"};
    title(cr, x, y, "POT TAPER");
    bodyAndNut(cr, x, y);
    nut(cr, x, y);
    // Steps of 27 put the dots at y + 61, 88 and 115, the outer two where toggle() has them; the
    // labels below use the same step. An index outside 0..2 lights no dot and draws the lever
    // down.
    for (int32_t i = 0; i < 3; ++i) dot(cr, x + 13.0, y + 61.0 + 27.0 * i, i == index);
    if (index == 1) {
        // Centre position: the lever points at the viewer, only its ball shows.
        cairo_new_path(cr);
        cairo_arc(cr, x, y + 88.0, 9.0, 0.0, 2.0 * PI);
        cairo_pattern_t* ball = cairo_pattern_create_radial(x - 3.0, y + 85.0, 1.0, x, y + 88.0, 10.0);
        cairo_pattern_add_color_stop_rgb(ball, 0.0, 1.0, 1.0, 1.0);
        cairo_pattern_add_color_stop_rgb(ball, 0.6, 0.75, 0.76, 0.78);
        cairo_pattern_add_color_stop_rgb(ball, 1.0, 0.42, 0.43, 0.45);
        cairo_set_source(cr, ball);
        cairo_fill(cr);
        cairo_pattern_destroy(ball);
    } else {
        lever(cr, x, y, index == 0 ? 0 : 1);
    }
    for (int32_t i = 0; i < 3; ++i) positionLabel(cr, x + 24.0, y + 66.0 + 27.0 * i, NAMES[i], i == index);
    if (sub) subText(cr, x, y, sub);
}

// The tip lies 4 units from cx on the pointing side and the base 3 units on the other. No new path
// is begun, so a shape still in the current path would be filled along with the triangle.
void arrow(cairo_t* cr, double cx, double cy, bool left) {
    const double d = left ? -1.0 : 1.0;
    cairo_move_to(cr, cx + 4.0 * d, cy);
    cairo_line_to(cr, cx - 3.0 * d, cy - 5.0);
    cairo_line_to(cr, cx - 3.0 * d, cy + 5.0);
    cairo_close_path(cr);
    cairo_fill(cr);
}

} // namespace qsw
