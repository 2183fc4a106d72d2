// drawTo: the paint order of the whole editor, the cached photo and the panel marks.
#include <cmath>
#include <numbers>

#include "plugin/editor/gui.h"
#include "plugin/editor/layout.h"
#include "plugin/editor/painters.h"
#include "plugin/editor/preset_bar.h"
#include "plugin/editor/widgets.h"

namespace hgui {

using qsw::rgb;

PaintSnapshot Gui::snapshot() const {
    PaintSnapshot snap;
    for (int32_t i = 0; i < PARAMS_SHOWN; ++i) snap.p[i] = getParam(i);
    snap.inputPeakDb = inputPeakDb;
    snap.paPeakVolts = paPeakVolts;
    snap.paActive = paActive;
    snap.hoverKnob = hoverKnob;
    snap.dragKnob = dragKnob;
    snap.showReadout = showReadout;
    if (statusText) snap.status = statusText();
    if (currentPreset) snap.preset = currentPreset();
    if (presetModified) snap.presetModified = presetModified();
    snap.presetListOpen = presetListOpen;
    snap.presetHover = presetHover;
    snap.user = userView();
    return snap;
}

void Gui::paintPhoto(cairo_t* cr, double s) {
    loadPanel();  // the photo that suits this width (the 2x one on wide windows)
    if (!panel) return;
    if (!panelCache || panelCacheScale != s) {
        if (panelCache) cairo_surface_destroy(panelCache);
        const int cw = int(std::ceil(PANEL_W * s)), ch = int(std::ceil(PANEL_H * s));
        // Scaled on the client, where cairo filters a reduction over every source pixel
        // (the server's filter would only interpolate, and fine print would alias)...
        cairo_surface_t* scaled = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cw, ch);
        cairo_t* sc = cairo_create(scaled);
        const double k = s * PANEL_W / cairo_image_surface_get_width(panel);
        cairo_scale(sc, k, k);
        cairo_set_source_surface(sc, panel, 0.0, 0.0);
        cairo_pattern_set_filter(cairo_get_source(sc), CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(cairo_get_source(sc), CAIRO_EXTEND_PAD);  // no dark rim
        cairo_paint(sc);
        cairo_destroy(sc);
        // ...then made like the target (on a window: a pixmap on the server), so a paint
        // copies it there instead of sending the whole photo over the connection again.
        panelCache = cairo_surface_create_similar(cairo_get_target(cr), CAIRO_CONTENT_COLOR, cw, ch);
        cairo_t* pc = cairo_create(panelCache);
        cairo_set_source_surface(pc, scaled, 0.0, 0.0);
        cairo_set_operator(pc, CAIRO_OPERATOR_SOURCE);
        cairo_paint(pc);
        cairo_destroy(pc);
        cairo_surface_destroy(scaled);
        panelCacheScale = s;
    }
    cairo_set_source_surface(cr, panelCache, 0.0, 0.0);
    cairo_rectangle(cr, 0.0, 0.0, PANEL_W * s, PANEL_H * s);
    cairo_fill(cr);
}

void paintPanelMarks(cairo_t* cr, const PaintSnapshot& snap) {
    constexpr double PI = std::numbers::pi;
    // The selected input jack: a red ring with the socket redrawn inside it.
    const double jx = snap.p[0] <= 0.5 ? JACK_X[0] : JACK_X[1];
    cairo_new_path(cr);
    cairo_arc(cr, jx, JACK_Y, 30.0, 0.0, 2.0 * PI);
    rgb(cr, 224, 56, 42);
    cairo_set_line_width(cr, 3.0);
    cairo_stroke(cr);
    cairo_arc(cr, jx, JACK_Y, 10.92, 0.0, 2.0 * PI);
    rgb(cr, 32, 32, 32);
    cairo_fill_preserve(cr);
    rgb(cr, 138, 138, 138);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);

    for (int32_t k = 0; k < PANEL_KNOBS; ++k) {
        const KnobGeom& g = HKG[k];
        cairo_save(cr);
        cairo_translate(cr, g.x, g.y);
        cairo_rotate(cr, pointerDegrees(knobPosition(k, snap.p[KPARAM[k]])) * PI / 180.0);
        cairo_move_to(cr, 0.0, -0.19 * g.radius);
        cairo_line_to(cr, 0.0, -0.82 * g.radius);
        rgb(cr, 16, 16, 16, 0.93);
        cairo_set_line_width(cr, 4.44);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_stroke(cr);
        cairo_restore(cr);
        if (k == snap.dragKnob || k == snap.hoverKnob) {
            cairo_new_path(cr);
            cairo_arc(cr, g.x, g.y, 1.08 * g.radius, 0.0, 2.0 * PI);
            rgb(cr, 255, 211, 77);
            cairo_set_line_width(cr, 3.0);
            cairo_stroke(cr);
        }
    }
}

namespace {

// Points the text log of this thread at a paint's list for the length of the paint.
struct TextLogScope {
    std::vector<qsw::TextBox>* saved;
    explicit TextLogScope(std::vector<qsw::TextBox>* log) : saved(qsw::textLog()) { qsw::textLog() = log; }
    ~TextLogScope() { qsw::textLog() = saved; }
};

// Sets the least text size of this thread's paints for the length of one paint.
struct MinTextScope {
    double saved;
    explicit MinTextScope(double px) : saved(qsw::minTextPx()) { qsw::minTextPx() = px; }
    ~MinTextScope() { qsw::minTextPx() = saved; }
};

} // namespace

void Gui::drawTo(cairo_t* cr) {
    const TextLogScope logScope(textLog);
    const MinTextScope minText(qsw::MIN_TEXT_PX * uiScale);
    if (textLog) textLog->clear();
    const PaintSnapshot snap = snapshot();
    const double s = panelScale();
    const double t = lowerScale();

    rgb(cr, 10, 10, 10);
    cairo_paint(cr);
    paintPhoto(cr, s);

    cairo_save(cr);
    cairo_scale(cr, s, s);
    paintPanelMarks(cr, snap);
    cairo_restore(cr);

    cairo_save(cr);
    cairo_translate(cr, 0.0, PANEL_H * s);
    cairo_scale(cr, t, t);
    paintStrip(cr, snap);
    paintTunerButton(cr, tunerShown);
    if (tunerShown) paintTuner(cr, tunerPaint()); // in the plot's place
    else paintPlot(cr, snap);
    paintCabinet(cr, snap);
    paintReferenceLine(cr, snap);
    paintPresetBar(cr, snap); // its open list lies over the strip and the plot
    paintBrowser(cr);         // last: over everything
    cairo_restore(cr);
}

} // namespace hgui
