// The frequency-response plot: when to recompute the curves, and how to draw them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "plugin/editor/cabinet_ui.h"
#include "plugin/editor/gui.h"
#include "plugin/editor/layout.h"
#include "plugin/editor/painters.h"
#include "plugin/editor/widgets.h"

namespace hgui {

using qsw::rgb;
using qsw::text;

namespace {

// The plot starts under the cabinet band at the top of the region.
constexpr double X0 = 58.0, X1 = 1182.0, Y_TOP = 36.0 + CAB_BAND_H, Y_BOT = 260.0;
constexpr const char* SERVICE_LABEL = "service setting (vol., treble, middle, bass 10, EQ flat)";
constexpr const char* SERVICE_SHORT = "service setting";
constexpr const char* CURRENT_LABEL = "current setting";
constexpr double TEXT_GAP = 8.0;

double xOf(double hz) { return X0 + (X1 - X0) * std::log(hz / 20.0) / std::log(1000.0); }

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void vline(cairo_t* cr, double x) {
    cairo_move_to(cr, x, Y_TOP);
    cairo_line_to(cr, x, Y_BOT);
    cairo_stroke(cr);
}

void curvePath(cairo_t* cr, const std::vector<double>& curve, const PlotRange& r) {
    cairo_new_path(cr);
    const size_t n = std::min<size_t>(curve.size(), 120);
    for (size_t i = 0; i < n; ++i) {
        const double x = X0 + (X1 - X0) * double(i) / 119.0;
        const double v = curve[i];
        // An infinite level (a response that vanished at 1 kHz) pins to the frame's edge.
        const double y = std::isnan(v) ? Y_BOT
                                       : std::clamp(Y_BOT - (v - r.lo) * (Y_BOT - Y_TOP) / (r.hi - r.lo), Y_TOP, Y_BOT);
        cairo_line_to(cr, x, y);
    }
}

} // namespace

std::string plotKeyOf(const double p[16]) {
    static constexpr int IDS[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13};
    std::string key;
    char buf[32];
    for (int id : IDS) {
        std::snprintf(buf, sizeof buf, "%.4g|", p[id]);
        key += buf;
    }
    return key.substr(0, 255);
}

PlotRange plotRange(const std::vector<double>& current, const std::vector<double>& service) {
    if (current.empty()) return {-25.0, 15.0, 5.0};
    double mn = 1e9, mx = -1e9;
    for (const auto* c : {&current, &service})
        for (double v : *c) {
            if (!std::isfinite(v)) continue;  // keeps the axis (and its grid loop) finite
            mn = std::min(mn, v);
            mx = std::max(mx, v);
        }
    const double lo = std::min(5.0 * std::floor((mn - 3.0) / 5.0), -25.0);
    const double hi = std::max(5.0 * std::ceil((mx + 3.0) / 5.0), 15.0);
    return {lo, hi, hi - lo > 60.0 ? 10.0 : 5.0};
}

void Gui::updateCurves(const std::string& key, double now) {
    if (worker) {
        std::string done;
        if (worker->take(done, curveCurrent, curveService)) {
            plotKey = std::move(done);
            ++curvesSerial;
        }
    }
    plotStale = false;
    if ((!computeCurves && !curveJob) || key == plotKey) return;
    if (worker && worker->pendingKey() == key) return;  // on its way
    if (now - plotTime <= 0.1 && !curveCurrent.empty()) {
        plotStale = true;  // the signature's tenth-of-a-second tick brings the next paint
        return;
    }
    plotTime = now;
    // The first curves are computed in place so the first picture shows them; later ones
    // (a knob being turned) on the worker, away from the host's main thread.
    if (curveJob && !curveCurrent.empty()) {
        if (!worker) worker = std::make_unique<CurveWorker>();
        if (worker->post(key, curveJob())) return;
    }
    if (computeCurves) computeCurves(curveCurrent, curveService);
    else curveJob()(curveCurrent, curveService);
    plotKey = key;
    ++curvesSerial;
}

void Gui::paintPlot(cairo_t* cr, const PaintSnapshot& snap) {
    // A loaded IR chosen as the cabinet is not drawn: the plot shows the amp alone.
    bool irPlays = false;
    if constexpr (P_CABINET < PARAMS_SHOWN) irPlays = snap.p[P_CABINET] > 0.5 && cabinetState && cabinetState().loaded;
    updateCurves(plotKeyOf(snap.p) + (irPlays ? "ir" : ""), steadySeconds());
    const bool speaker = snap.p[13] > 0.5 && !irPlays;
    // The plot changes only with its curves, the speaker title, the size and the scale; it is
    // drawn once into a surface like the target (a pixmap on the X server) and copied
    // from there, so a knob turn or a meter tick does not send the curves again.
    double x0 = 0.0, y0 = 150.0, x1 = LOWER_W, y1 = LOWER_H;
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    const double top = std::floor(y0);
    const int w = int(std::ceil(x1)), h = int(std::ceil(y1) - top);
    char key[64];
    std::snprintf(key, sizeof key, "%d|%g|%d|%llu", int(width), uiScale, speaker ? 1 : 0,
                  static_cast<unsigned long long>(curvesSerial));
    if (!plotCache || plotCacheKey != key) {
        if (plotCache) cairo_surface_destroy(plotCache);
        plotCache = cairo_surface_create_similar(cairo_get_target(cr), CAIRO_CONTENT_COLOR, w, h);
        cairo_t* pc = cairo_create(plotCache);
        rgb(pc, 25, 27, 31);  // the strip above shows through where the plot starts mid-pixel
        cairo_paint(pc);
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        m.y0 -= top;
        cairo_set_matrix(pc, &m);
        // Its texts are listed once here and handed to every paint's text log.
        std::vector<qsw::TextBox>* outer = qsw::textLog();
        if (!plotTexts) plotTexts = std::make_unique<std::vector<qsw::TextBox>>();
        plotTexts->clear();
        qsw::textLog() = plotTexts.get();
        paintResponse(pc, speaker, curveCurrent, curveService);
        qsw::textLog() = outer;
        for (qsw::TextBox& b : *plotTexts) {
            b.y0 += top;
            b.y1 += top;
        }
        cairo_destroy(pc);
        plotCacheKey = key;
    }
    if (qsw::textLog() && plotTexts) qsw::textLog()->insert(qsw::textLog()->end(), plotTexts->begin(), plotTexts->end());
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, plotCache, 0.0, top);
    cairo_rectangle(cr, 0.0, top, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
}

void paintResponse(cairo_t* cr, bool speaker, const std::vector<double>& current,
                   const std::vector<double>& service) {
    const PlotRange r = plotRange(current, service);
    const auto yOf = [&](double d) { return Y_BOT - (d - r.lo) * (Y_BOT - Y_TOP) / (r.hi - r.lo); };
    cairo_save(cr);
    cairo_translate(cr, 0.0, 150.0);
    cairo_set_line_width(cr, 1.0);

    cairo_rectangle(cr, 0.0, 0.0, 1200.0, 300.0);
    rgb(cr, 20, 22, 26);
    cairo_fill(cr);

    // Title on the left, legend on the right of one line. Where texts grown to stay
    // readable would meet, the legend drops its parenthesis, then the title its own.
    const char* title = speaker ? "FREQUENCY RESPONSE  (small signal, re 1 kHz, with speaker)"
                                : "FREQUENCY RESPONSE  (small signal, re 1 kHz)";
    const char* serviceLabel = SERVICE_LABEL;
    const auto legendLeft = [&] {
        return X1 - qsw::measure(cr, serviceLabel, 12.0, false).x_advance - 84.0 -
               qsw::measure(cr, CURRENT_LABEL, 12.0, false).x_advance;
    };
    const auto titleEnd = [&] { return X0 + qsw::measure(cr, title, 13.0, true).width + TEXT_GAP; };
    if (titleEnd() > legendLeft()) serviceLabel = SERVICE_SHORT;
    if (titleEnd() > legendLeft()) title = "FREQUENCY RESPONSE";
    // The line sits under the cabinet band, which moves down under the input-reference
    // line when that line's text has grown.
    const double row = std::max(22.0 + CAB_BAND_H, cabinetBandTop(cr) + CAB_BAND_H - 150.0 + 6.0 -
                                                       qsw::measure(cr, "(dhl", 12.0, false).y_bearing);
    rgb(cr, 200, 204, 212);
    text(cr, title, X0, row, 13.0, true, 0);

    rgb(cr, 35, 38, 43);
    for (double m : {10.0, 100.0, 1000.0, 10000.0})
        for (int k = 1; k <= 9; ++k) {
            const double f = k * m;
            if (f < 20.0) continue;
            if (f > 20000.0) break;
            vline(cr, xOf(f));
        }

    char label[32];
    double labelTop = 1e300;  // top of the last level label drawn (they go upwards)
    double labelsLeft = 50.0; // left end of the widest level label
    for (double d = r.lo; d <= r.hi + 0.000000001; d += r.step) {
        const double y = yOf(d);
        if (d == 0.0) rgb(cr, 90, 94, 102);
        else rgb(cr, 42, 45, 51);
        cairo_move_to(cr, X0, y);
        cairo_line_to(cr, X1, y);
        cairo_stroke(cr);
        if (d == 0.0) std::snprintf(label, sizeof label, "0");
        else std::snprintf(label, sizeof label, "%+.0f", d);
        // A label that would run into the one below it is left out (a very wide range).
        const cairo_text_extents_t e = qsw::measure(cr, label, 12.0, false);
        if (y + 4.0 + e.y_bearing + e.height + TEXT_GAP / 4.0 > labelTop) continue;
        labelTop = y + 4.0 + e.y_bearing;
        labelsLeft = std::min(labelsLeft, 50.0 - e.width);
        rgb(cr, 154, 158, 166);
        text(cr, label, 50.0, y + 4.0, 12.0, false, 2);
    }

    static constexpr double MAJOR[10] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
    static constexpr const char* MAJOR_LABEL[10] = {"20", "50", "100", "200", "500",
                                                    "1k", "2k", "5k", "10k", "20k"};
    // Centred on their lines, except that grown labels keep clear of the level labels.
    std::vector<double> majorX(10), majorW(10);
    for (int i = 0; i < 10; ++i) {
        majorX[i] = xOf(MAJOR[i]);
        majorW[i] = qsw::measure(cr, MAJOR_LABEL[i], 12.0, false).width;
    }
    majorX = qsw::spreadRow(majorX, majorW, TEXT_GAP, 50.0 + (qsw::fontSize(cr, 12.0) - 12.0), 1200.0);
    for (int i = 0; i < 10; ++i) {
        rgb(cr, 58, 62, 70);
        vline(cr, xOf(MAJOR[i]));
        rgb(cr, 154, 158, 166);
        text(cr, MAJOR_LABEL[i], majorX[i], 277.0, 12.0, false, 1);
    }

    // Open strings of a four- and a five-string bass, their letters under the title line
    // even where its text has grown.
    const cairo_text_extents_t below = qsw::measure(cr, "(gpy", 12.0, false);
    const double noteY = std::max(Y_TOP + 14.0, row + below.y_bearing + below.height + 2.0 -
                                                    qsw::measure(cr, "BE", 12.0, true).y_bearing);
    static constexpr double NOTE_HZ[2] = {41.2, 30.9};
    static constexpr const char* NOTE[2] = {"E", "B"};
    static constexpr double DASH[2] = {2.0, 4.0};
    for (int i = 0; i < 2; ++i) {
        rgb(cr, 141, 145, 154, 0.8);
        cairo_set_dash(cr, DASH, 2, 0.0);
        vline(cr, xOf(NOTE_HZ[i]));
        cairo_set_dash(cr, nullptr, 0, 0.0);
        text(cr, NOTE[i], xOf(NOTE_HZ[i]) + 4.0, noteY, 12.0, true, 0);
    }

    rgb(cr, 154, 158, 166);
    text(cr, "Hz", 620.0, 294.0, 12.0, false, 1);
    // "dB" reads upwards; its baseline (x 22) moves left of level labels that have grown,
    // but not so far that its ink leaves the window.
    const double dbAscent = -qsw::measure(cr, "dB", 12.0, false).y_bearing;
    cairo_save(cr);
    cairo_translate(cr, std::max(dbAscent + 1.0, std::min(22.0, labelsLeft - TEXT_GAP / 2.0)) - 4.0, (Y_TOP + Y_BOT) / 2.0);
    cairo_rotate(cr, -std::numbers::pi / 2.0);
    text(cr, "dB", 0.0, 4.0, 12.0, false, 1);
    cairo_restore(cr);

    static constexpr double CURVE_DASH[2] = {8.0, 6.0};
    if (!service.empty()) {
        rgb(cr, 141, 145, 154);
        cairo_set_line_width(cr, 2.0);
        cairo_set_dash(cr, CURVE_DASH, 2, 0.0);
        curvePath(cr, service, r);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0.0);
    }
    if (!current.empty()) {
        rgb(cr, 77, 163, 255);
        cairo_set_line_width(cr, 3.0);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        curvePath(cr, current, r);
        cairo_stroke(cr);
    }

    const cairo_text_extents_t a = qsw::measure(cr, serviceLabel, 12.0, false);
    const cairo_text_extents_t b = qsw::measure(cr, CURRENT_LABEL, 12.0, false);
    const double xs = X1 - a.x_advance;
    const double xc = xs - 84.0 - b.x_advance;
    cairo_new_path(cr);
    cairo_move_to(cr, xc, row - 4.0);
    cairo_line_to(cr, xc + 30.0, row - 4.0);
    rgb(cr, 77, 163, 255);
    cairo_set_line_width(cr, 3.0);
    cairo_stroke(cr);
    rgb(cr, 200, 204, 212);
    text(cr, CURRENT_LABEL, xc + 38.0, row, 12.0, false, 0);
    cairo_move_to(cr, xs - 38.0, row - 4.0);
    cairo_line_to(cr, xs - 8.0, row - 4.0);
    rgb(cr, 141, 145, 154);
    cairo_set_line_width(cr, 2.0);
    cairo_set_dash(cr, CURVE_DASH, 2, 0.0);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0.0);
    rgb(cr, 200, 204, 212);
    text(cr, serviceLabel, xs, row, 12.0, false, 0);
    cairo_restore(cr);
}

} // namespace hgui
