// Editor costs at the default size (1200 x 601):
//   build/bench/editor_bench
// FullPaint: one drawTo onto an image surface with the photo cache warm and the curves
// current (what a knob drag or a meter change costs per repaint).
// CurveComputation: the plot's data, two netlists and 242 frequency-domain solves.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "plugin/editor/gui.h"
#include "plugin/editor/layout.h"
#include "plugin/editor/response_curves.h"

namespace {

q729::HSetting typical() {
    q729::HSetting s;
    s.treble = 0.4;
    s.bass = 0.7;
    s.middle = 0.3;
    s.volume = 0.5;
    s.speaker = true;
    return s;
}

void FullPaint(benchmark::State& state) {
    double p[hgui::PARAMS_SHOWN] = {0, 5, 6, 4, 7, 2, -1, 0, 1.5, -3, 1, 1, 100, 1, 0, 0, 100, 0};
    hgui::Gui g;
    g.getParam = [&](int32_t i) { return p[i]; };
    g.statusText = [] { return std::string("CPU 12 % of one core \u00b7 48000 Hz \u00b7 stereo"); };
    g.computeCurves = [](std::vector<double>& a, std::vector<double>& b) {
        hgui::computeCurves(typical(), 48000.0, a, b);
    };
    g.paActive = true;
    g.paPeakVolts = 30.0;
    g.width = 1200;
    g.height = 601;
    if (!g.loadPanel()) state.SkipWithError("photo did not decode");
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1200, 601);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(img);
        cairo_push_group(cr);  // as the window's present step does
        g.drawTo(cr);
        cairo_pop_group_to_source(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(img);
    }
    cairo_surface_destroy(img);
}
BENCHMARK(FullPaint)->Unit(benchmark::kMillisecond);

void CurveComputation(benchmark::State& state) {
    std::vector<double> cur, svc;
    const q729::HSetting s = typical();
    for (auto _ : state) {
        hgui::computeCurves(s, 48000.0, cur, svc);
        benchmark::DoNotOptimize(cur.data());
        benchmark::DoNotOptimize(svc.data());
    }
}
BENCHMARK(CurveComputation)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
