// Painting on a cairo image surface: pointer angles, jack marker, meter, switches, plot axis,
// and the photo cache. Guards against drawing that drifts off the geometry the panel expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "plugin/editor/gui.h"
#include "plugin/editor/layout.h"
#include "plugin/editor/painters.h"
#include "tests/editor/pixels.h"

namespace {

using hgui::Gui;

// An editor object wired to a plain parameter array, painted at a given width.
struct PaintFixture : ::testing::Test {
    // Parameter values by id. Tests write here and the next paint() sees the change, since
    // getParam reads the array at call time; it has no range check, so ids must stay below
    // PARAMS_SHOWN.
    double p[hgui::PARAMS_SHOWN] = {0, 5, 5, 5, 5, 0, 0, 0, 0, 0, 0, 1, 100, 0, 0, 0, 100, 0};
    Gui g;
    // Counts computeCurves calls, which is how the tests below tell a fresh computation from a
    // reused plot.
    int computes = 0;
    cairo_surface_t* img = nullptr;

    void SetUp() override {
        g.getParam = [this](int32_t i) { return p[i]; };
        g.statusText = [] { return std::string("status"); };
        // Stands in for the real curve computation: 120 flat points at zero are enough to draw,
        // and only the number of calls matters.
        g.computeCurves = [this](std::vector<double>& a, std::vector<double>& b) {
            ++computes;
            a.assign(120, 0.0);
            b.assign(120, 0.0);
        };
        // If this fails, SetUp ends before resize() and img stays null, which is why TearDown
        // checks it before destroying.
        ASSERT_TRUE(g.loadPanel());
        resize(1200);
    }
    void TearDown() override {
        if (img) cairo_surface_destroy(img);
    }
    // Replaces the surface with an unpainted one, so paint() must run before any pixel is read.
    // The height follows the 1800 x 902 proportions: 1200 gives 601, 2400 gives 1203.
    void resize(int w) {
        g.width = w;
        g.height = int(std::lround(w * 902.0 / 1800.0));
        if (img) cairo_surface_destroy(img);
        img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, g.width, g.height);
    }
    // Uses a fresh context each time, so no clip or transform carries over from the last paint,
    // and flushes so that pixel reads see the finished drawing.
    void paint() {
        cairo_t* cr = cairo_create(img);
        g.drawTo(cr);
        cairo_destroy(cr);
        cairo_surface_flush(img);
    }
    Rgb at(double x, double y) const { return pixel(img, x, y); }
    // Window point of a lower-area coordinate.
    Rgb lower(double lx, double ly) const {
        // Two scales meet here: s for the photo band (1800 units wide, 227 high) and t for the
        // area under it (1200 units wide). At width 1200 the band ends at 151.33, so lower(450,
        // 62) reads y 213.33.
        const double t = g.width / 1200.0, s = g.width / 1800.0;
        return at(lx * t, 227.0 * s + ly * t);
    }
    // Angle (degrees clockwise from up) of the pointer on a ring round (cx, cy): the
    // circular mean of the directions where the ring is much darker (or brighter) than
    // its median, so pixel quantisation averages out.
    double pointerAngle(double cx, double cy, double radius, bool bright) const {
        // One sample every half degree, starting straight up and going clockwise.
        std::vector<double> l(720);
        for (int i = 0; i < 720; ++i) {
            const double a = i * std::numbers::pi / 360.0;
            l[i] = at(cx + radius * std::sin(a), cy - radius * std::cos(a)).luma();
        }
        // The median is taken on a copy because nth_element reorders its input, while l must stay
        // in angle order for the sums below. The pointer covers only a small part of the ring, so
        // the median is the brightness of the ring without it.
        std::vector<double> sorted = l;
        std::nth_element(sorted.begin(), sorted.begin() + 360, sorted.end());
        const double median = sorted[360];
        double sx = 0.0, sy = 0.0;
        for (int i = 0; i < 720; ++i) {
            // Only samples more than 40 luma beyond the median get weight, which keeps shading and
            // noise out of the mean. If none qualifies, both sums stay zero and the angle comes
            // out as 0.
            const double w = std::max(0.0, (bright ? l[i] - median : median - l[i]) - 40.0);
            const double a = i * std::numbers::pi / 360.0;
            sx += w * std::sin(a);
            sy += w * std::cos(a);
        }
        // Sine sum first, cosine sum second: that order gives degrees clockwise from up, between
        // -180 and 180.
        return std::atan2(sx, sy) * 180.0 / std::numbers::pi;
    }
};

// Smallest distance between two angles in degrees, across the wrap: 179 and -179 give 898 mod 360
// = 178, minus 180 is -2, so 2. Adding 540 keeps the fmod argument positive for the angles used
// here, as fmod keeps the sign of its dividend.
double angleDiff(double a, double b) {
    double d = std::fmod(a - b + 540.0, 360.0) - 180.0;
    return std::fabs(d);
}

TEST_F(PaintFixture, PanelKnobPointersPointAtTheirValue) {
    resize(2400);
    struct Case { int knob; double value; double degrees; };
    // The sweep runs from -150 to 150 degrees. A knob from 0 to 10 turns 30 degrees per unit, so
    // 2.5 stands at -75; one from -5 to 5 has its zero straight up.
    const Case cases[] = {
        {4, -5.0, -150.0}, {4, 0.0, 0.0}, {4, 5.0, 150.0}, {0, 10.0, 150.0},
        {0, 0.0, -150.0},  {2, 2.5, -75.0}, {8, 1.0, 30.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "knob " << c.knob << " value " << c.value);
        p[hgui::KPARAM[c.knob]] = c.value;
        paint();
        const double s = g.width / 1800.0;
        const hgui::KnobGeom& k = hgui::HKG[c.knob];
        EXPECT_LT(angleDiff(pointerAngle(k.x * s, k.y * s, 0.55 * k.radius * s, false), c.degrees), 2.0);
    }
}

TEST_F(PaintFixture, StripKnobsPointAtTheirValue) {
    resize(2400);
    // 100 mV: position 10 ln(100) / ln(5000) = 5.4069, i.e. 12.2 degrees right of up.
    struct Case { int knob; int param; double value; double degrees; };
    // Here the second number indexes p directly. Param 14 spans -36 to 24, 5 degrees per unit, so
    // 0 stands at -150 + 36 * 5 = 30; param 16 spans 0 to 100, 3 degrees per unit.
    const Case cases[] = {
        {9, 12, 100.0, 12.2}, {9, 12, 1.0, -150.0}, {9, 12, 5000.0, 150.0},
        {10, 14, 0.0, 30.0}, {10, 14, -36.0, -150.0}, {10, 14, 24.0, 150.0},
        {11, 16, 100.0, 150.0}, {11, 16, 0.0, -150.0}, {11, 16, 50.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "knob " << c.knob << " value " << c.value);
        p[c.param] = c.value;
        paint();
        const double t = g.width / 1200.0, s = g.width / 1800.0;
        // Strip knobs are numbered from 9, hence the offset into KN_X. Their centres are in
        // lower-area units, so the photo band's height is added to y.
        const double cx = hgui::KN_X[c.knob - 9] * t, cy = 227.0 * s + hgui::KN_Y * t;
        EXPECT_LT(angleDiff(pointerAngle(cx, cy, 12.5 * t, true), c.degrees), 2.0);
    }
}

TEST_F(PaintFixture, JackMarkerFollowsTheInputJack) {
    const double s = 1200.0 / 1800.0;
    for (double jack : {0.0, 1.0}) {
        SCOPED_TRACE(jack);
        p[0] = jack;
        paint();
        const Rgb high = at((136.0 + 30.0) * s, 120.0 * s), low = at((217.0 + 30.0) * s, 120.0 * s);
        // The same two points swap roles with the jack. The unmarked one is held to a wider colour
        // distance (80 against 40), so a faint leftover marker fails too.
        const Rgb& marked = jack == 0.0 ? high : low;
        const Rgb& other = jack == 0.0 ? low : high;
        EXPECT_TRUE(marked.near(224, 56, 42, 40)) << marked;
        EXPECT_FALSE(other.near(224, 56, 42, 80)) << other;
    }
}

TEST_F(PaintFixture, MeterBarColourAndLength) {
    struct Case { double volts; Rgb colour; double level; };
    const Case cases[] = {
        {50.0, {255, 59, 42}, 1.0},
        {30.0, {232, 178, 60}, 0.927},
        {21.0, {62, 194, 90}, 0.849},
    };
    g.paActive = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volts);
        g.paPeakVolts = c.volts;
        paint();
        // The bar starts at 441 and is 318 long when full: level 0.849 ends near 711. Sampling 6
        // units either side of the end pins the length; a full bar has no empty part to sample.
        const double end = 441.0 + 318.0 * c.level;
        EXPECT_TRUE(lower(end - 6.0, 62.0).near(c.colour.r, c.colour.g, c.colour.b, 3)) << lower(end - 6.0, 62.0);
        if (c.level < 1.0) {
            EXPECT_TRUE(lower(end + 6.0, 62.0).near(15, 17, 20, 3)) << lower(end + 6.0, 62.0);
        }
    }
    g.paActive = false;  // power amp on but asleep: no bar
    // paPeakVolts still holds 21 from the last case, so only the inactive flag can remove the bar.
    // x 450 is near the bar's start, inside it at every level tested above.
    paint();
    EXPECT_TRUE(lower(450.0, 62.0).near(15, 17, 20, 3));
}

TEST_F(PaintFixture, SwitchLeversShowTheirPosition) {
    // Lever ball at y 57 (up) or 119 (down); the body is dark where no ball is.
    struct Case { int param; double value; double x; bool up; bool down; };
    const Case cases[] = {
        {11, 1.0, 64.0, true, false},  {11, 0.0, 64.0, false, true},
        {13, 1.0, 186.0, true, false}, {13, 0.0, 186.0, false, true},
        {10, 0.0, 306.0, true, false}, {10, 1.0, 306.0, false, false}, {10, 2.0, 306.0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "param " << c.param << " value " << c.value);
        p[c.param] = c.value;
        paint();
        // Comparing against the flag checks both ways: a ball must be present where expected and
        // absent from the other end.
        EXPECT_EQ(lower(c.x, 57.0).luma() > 120.0, c.up) << lower(c.x, 57.0);
        EXPECT_EQ(lower(c.x, 119.0).luma() > 120.0, c.down) << lower(c.x, 119.0);
    }
    // Taper in the middle: the ball faces the viewer and the middle dot is lit.
    p[10] = 1.0;
    paint();
    EXPECT_GT(lower(306.0 - 2.0, 86.0).luma(), 150.0);
    EXPECT_TRUE(lower(319.0, 88.0).near(255, 217, 138, 30)) << lower(319.0, 88.0);
    EXPECT_TRUE(lower(319.0, 61.0).near(80, 83, 90, 30)) << lower(319.0, 61.0);
}

TEST_F(PaintFixture, PhotoCacheIsRebuiltOncePerSize) {
    static cairo_user_data_key_t mark;
    paint();
    ASSERT_NE(g.panelCache, nullptr);
    // The mark belongs to this one surface object, so a rebuilt cache lacks it. Comparing pointers
    // would be weaker, as a new surface may get the old address.
    cairo_surface_set_user_data(g.panelCache, &mark, &mark, nullptr);
    paint();
    EXPECT_EQ(cairo_surface_get_user_data(g.panelCache, &mark), &mark) << "rebuilt without a resize";
    resize(1500);
    paint();
    EXPECT_EQ(cairo_surface_get_user_data(g.panelCache, &mark), nullptr) << "not rebuilt after a resize";
    EXPECT_DOUBLE_EQ(g.panelCacheScale, 1500.0 / 1800.0);
    EXPECT_EQ(cairo_image_surface_get_width(g.panelCache), 1500);
    // 227 * 1500 / 1800 = 189.17, rounded up to 190 so the last partial row of the photo is
    // covered.
    EXPECT_EQ(cairo_image_surface_get_height(g.panelCache), int(std::ceil(227.0 * 1500.0 / 1800.0)));
    cairo_surface_set_user_data(g.panelCache, &mark, &mark, nullptr);
    paint();
    EXPECT_EQ(cairo_surface_get_user_data(g.panelCache, &mark), &mark);
}

TEST_F(PaintFixture, CurvesAreRecomputedOnlyForTheirOwnParameters) {
    paint();
    EXPECT_EQ(computes, 1);
    p[14] = 6.0;   // output level
    p[11] = 0.0;   // power amp
    p[12] = 800.0; // instrument level
    p[15] = 1.0;   // input reference
    paint();
    EXPECT_EQ(computes, 1);
    // A recompute held back by the throttle would also leave the count at 1; the clear flag shows
    // that none was pending.
    EXPECT_FALSE(g.plotStale);
}

TEST_F(PaintFixture, CurveRecomputeIsThrottledToTenPerSecond) {
    paint();
    ASSERT_EQ(computes, 1);
    g.plotTime = 1e300;  // as if just computed: the next change must wait
    p[2] = 7.0;
    paint();
    EXPECT_EQ(computes, 1);
    EXPECT_TRUE(g.plotStale);
    // No parameter changes from here on: the next paint must pick up the change remembered as
    // stale.
    g.plotTime = 0.0;    // long ago
    paint();
    EXPECT_EQ(computes, 2);
    EXPECT_FALSE(g.plotStale);
}

TEST_F(PaintFixture, PaintWithoutGetParamThrows) {
    // Calling an empty std::function throws std::bad_function_call, and drawTo must let it
    // through.
    g.getParam = nullptr;
    cairo_t* cr = cairo_create(img);
    EXPECT_THROW(g.drawTo(cr), std::bad_function_call);
    cairo_destroy(cr);
}

TEST(PlotRange, GrowsInFiveDecibelStepsWithHeadroom) {
    struct Case { const char* name; double lo, hi; double expLo, expHi, expStep; };
    // -25 to 15 is the smallest axis, also used without curves. Beyond it the ends move in fives:
    // 18.5 gives 25, -60 gives -65. A span of 50 keeps steps of 5, while 80 uses 10.
    const Case cases[] = {
        {"no curves", 0, 0, -25, 15, 5},
        {"-20 to +8", -20, 8, -25, 15, 5},
        {"peak +18.5", -10, 18.5, -25, 25, 5},
        {"down to -60", -60, 0, -65, 15, 10},
        {"floor -240", -240, 0, -245, 15, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> cur, svc;
        if (std::string(c.name) != "no curves") {
            cur = {c.lo, c.hi};
            // Zero lies inside every expected range, so the second curve never widens the axis.
            svc = {0.0};
        }
        const hgui::PlotRange r = hgui::plotRange(cur, svc);
        EXPECT_EQ(r.lo, c.expLo);
        EXPECT_EQ(r.hi, c.expHi);
        EXPECT_EQ(r.step, c.expStep);
    }
    // Infinite levels are left out of the axis rather than making it infinite.
    const hgui::PlotRange inf = hgui::plotRange({INFINITY, -10.0}, {-INFINITY});
    EXPECT_EQ(inf.lo, -25.0);
    EXPECT_EQ(inf.hi, 15.0);
}

TEST(PlotKey, HoldsOnlyTheParametersTheCurvesDependOn) {
    double p[16] = {0, 5, 5, 5, 5, 0, 0, 0, 0, 0, 0, 1, 100, 0, 0, 0};
    const std::string base = hgui::plotKeyOf(p);
    // Twelve fields: ids 0 to 10, then 13. The values 1 and 100 of ids 11 and 12 do not appear.
    EXPECT_EQ(base, "0|5|5|5|5|0|0|0|0|0|0|0|");
    for (int id : {11, 12, 14, 15}) {
        // A new copy per id, so each change is tested alone.
        double q[16];
        std::copy(p, p + 16, q);
        q[id] += 1.0;
        EXPECT_EQ(hgui::plotKeyOf(q), base) << id;
    }
    p[13] = 1.0;
    EXPECT_NE(hgui::plotKeyOf(p), base);
}

TEST(Readout, TextsPerKnobKind) {
    hgui::PaintSnapshot s;
    s.p[1] = 7.0;
    s.p[6] = 0.02;
    s.p[7] = -2.5;
    s.p[8] = 3.0;
    s.p[11] = 1.0;
    s.p[12] = 100.0;
    s.p[14] = -3.5;
    s.p[16] = 70.0;
    s.showReadout = true;
    struct Case { int hover, drag; const char* text; };
    // -1 means no knob, and a drag gives a text without any hover. The 100 mV count as a peak
    // value: 70.7 mV RMS against 0.7746 V is -20.8 dBu.
    const Case cases[] = {
        {0, -1, "VOLUME  7.0"},
        {5, -1, "150 Hz  0 (flat)"},
        {6, -1, "320 Hz  -2.5 (end stop about -10 dB)"},
        {-1, 7, "640 Hz  +3.0 (end stop about +10 dB)"},
        {9, -1, "100 mV \u00b7 -20.8 dBu"},
        {10, -1, "-3.5 dB"},
        {11, -1, "BLEND  70 % amp, 30 % DI"},
    };
    for (const Case& c : cases) {
        s.hoverKnob = c.hover;
        s.dragKnob = c.drag;
        EXPECT_EQ(hgui::readoutText(s), c.text);
    }
    // The last case leaves knob 11 hovered, so the empty text comes from this flag alone.
    s.showReadout = false;
    EXPECT_EQ(hgui::readoutText(s), "");
}

} // namespace
