// The oversampled clipper keeps the static curve, is well-behaved where its difference
// quotient is ill-conditioned, and forgets everything on reset.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "plugin/dsp/oversampled_clipper.h"
#include "plugin/dsp/power_amp.h"

namespace {

// The antiderivative is what the averaging integrates: its slope must be the curve, its value
// continuous at the knee.
TEST(OversampledClipper, IntegralIsTheCurvesAntiderivative) {
    EXPECT_EQ(q729::clip42Integral(0.0), 0.0);
    EXPECT_NEAR(q729::clip42Integral(38.0 + 1e-9), q729::clip42Integral(38.0), 1e-6);
    for (double e : {-900.0, -120.0, -41.0, -38.5, -10.0, 3.0, 37.9, 38.2, 40.0, 55.0, 90.0, 200.0, 1000.0}) {
        const double h = 1e-4;
        const double slope = (q729::clip42Integral(e + h) - q729::clip42Integral(e - h)) / (2.0 * h);
        EXPECT_NEAR(slope, q729::clip42(e), 2e-6) << e;
        EXPECT_EQ(q729::clip42Integral(-e), q729::clip42Integral(e)) << e;
    }
}

// Held inputs settle to exactly the clipper's curve: the filters have unity gain at DC and the
// averaging of two equal inputs is the curve at that input.
TEST(OversampledClipper, HeldInputsGiveTheStaticCurve) {
    for (double e : {0.0, 12.5, -37.0, 38.0, 39.0, -45.0, 60.0, 100.0, -800.0}) {
        q729::OversampledClipper c;
        double y = 0.0;
        for (int i = 0; i < 2000; ++i) y = c.step(e);
        EXPECT_NEAR(y, q729::clip42(e), 1e-9 * (1.0 + std::fabs(e))) << e;
    }
}

// Slow sweeps move by less than the difference quotient can resolve, or just more: once the
// ringing of the ramp's start has gone, the
// output stays as smooth as the curve (no noise from lost digits), in the knee and far
// beyond it where the antiderivative is large.
TEST(OversampledClipper, SlowSweepsStaySmooth) {
    struct Case { double from, perSample; };
    for (const Case& k : {Case{36.0, 2.5e-5}, Case{36.0, 4.4e-4}, Case{795.0, 2.5e-5}, Case{795.0, 4.4e-4},
                          Case{-30.0, -2e-4}, Case{2e8, 1.0}}) {
        q729::OversampledClipper c;
        double y1 = c.step(k.from), y2 = y1, worst = 0.0;
        for (int i = 0; i < 2000; ++i) c.step(k.from);
        for (int i = 0; i < 40000; ++i) {
            const double y = c.step(k.from + k.perSample * i);
            if (i > 500) worst = std::max(worst, std::fabs(y - 2.0 * y1 + y2));
            y2 = y1;
            y1 = y;
        }
        EXPECT_LT(worst, 1e-7) << k.from << " " << k.perSample;
    }
}

// After reset the clipper answers silence with silence, however hard it was driven before,
// and it has forgotten the drive within its stated tail.
TEST(OversampledClipper, ResetAndTail) {
    q729::OversampledClipper a, b;
    for (int i = 0; i < 500; ++i) {
        const double e = 800.0 * std::sin(2.0 * std::numbers::pi * 3000.0 * i / 44100.0);
        a.step(e);
        b.step(e);
    }
    a.reset();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(a.step(0.0), 0.0);
    double last = 0.0;
    for (int i = 0; i < q729::OversampledClipper::TAIL; ++i) last = b.step(0.0);
    EXPECT_LT(std::fabs(last), 42.0 * 1e-6);
}

} // namespace

namespace {

// The paired form steps two channels in shared vectors: each must come out as if it ran
// alone, below the knee, through it and deep in clipping, and crossing from one to the other
// within and between stretches of odd lengths.
TEST(OversampledClipper, PairRunsLikeTwoSingles) {
    struct Case { double left, right; };
    for (const Case c : {Case{300.0, 45.0}, Case{20.0, 30.0}, Case{20.0, 300.0}}) {
        SCOPED_TRACE(c.left);
        q729::OversampledClipper pl, pr, sl, sr;
        std::vector<double> l(3000), r(3000);
        for (size_t i = 0; i < l.size(); ++i) {
            const double swell = i > 1500 && i < 2200 ? 2.5 : 1.0; // past the knee for a while
            l[i] = swell * c.left * std::sin(2.0 * std::numbers::pi * 2900.0 * double(i) / 48000.0);
            r[i] = c.right * std::sin(2.0 * std::numbers::pi * 430.0 * double(i) / 48000.0) + (i % 97 == 0 ? 5.0 : 0.0);
        }
        std::vector<double> al = l, ar = r;
        for (size_t at = 0, len = 1; at < l.size(); at += len, len = len * 2 + 1) {
            const int n = int(std::min(len, l.size() - at));
            q729::OversampledClipper::runPair(pl, al.data() + at, pr, ar.data() + at, n);
            sl.run(l.data() + at, n);
            sr.run(r.data() + at, n);
        }
        for (size_t i = 0; i < l.size(); ++i) {
            ASSERT_NEAR(al[i], l[i], 1e-9) << i;
            ASSERT_NEAR(ar[i], r[i], 1e-9) << i;
        }
    }
}

} // namespace
