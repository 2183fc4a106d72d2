// The response plot's data: speaker factor anchors, what the two curves may and may not
// depend on, and the -240 dB floor for a response that is not a number.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "plugin/editor/response_curves.h"

namespace {

// Level in dB relative to 1 kHz, where it is 0 by definition.
double speakerDb(double hz) {
    return 20.0 * std::log10(hgui::speakerMagnitude(hz) / hgui::speakerMagnitude(1000.0));
}

// Controls set away from one another; fields not named here keep their defaults.
q729::HSetting typical() {
    q729::HSetting s;
    s.treble = 0.4;
    s.bass = 0.7;
    s.middle = 0.3;
    s.volume = 0.5;
    s.eq[0] = 0.2;
    s.eq[3] = 0.8;
    return s;
}

// The size check returns from this helper before the loop could index past the shorter vector.
void expectSame(const std::vector<double>& a, const std::vector<double>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-9) << "point " << i;
}

TEST(SpeakerModel, AnchorsRelativeToOneKilohertz) {
    // speakerDb divides by this value, so a wrong overall factor would cancel out of the cases
    // below; only this line pins the absolute magnitude.
    EXPECT_NEAR(hgui::speakerMagnitude(1000.0), 0.9479718915774841, 1e-12);
    struct Case { double hz, db; };
    const Case cases[] = {{20.0, -28.3}, {41.2, -10.9}, {100.0, 2.2}, {4000.0, -7.1}, {10000.0, -26.5}};
    for (const Case& c : cases) EXPECT_NEAR(speakerDb(c.hz), c.db, 0.05) << c.hz << " Hz";
}

TEST(ResponseCurves, GridAndReference) {
    EXPECT_DOUBLE_EQ(hgui::curveHz(0), 20.0);
    EXPECT_NEAR(hgui::curveHz(119), 20000.0, 1e-9);
    // Wrong sizes and a filler of 99 show that computeCurves resizes its outputs and overwrites
    // what they held.
    std::vector<double> cur(7, 99.0), svc(500, 99.0);
    hgui::computeCurves(typical(), 48000.0, cur, svc);
    ASSERT_EQ(cur.size(), 120u);
    ASSERT_EQ(svc.size(), 120u);
    // The grid points either side of 1 kHz (977 and 1036 Hz) sit close to the reference.
    for (int i : {67, 68}) {
        EXPECT_LT(std::fabs(cur[i]), 1.0) << i;
        EXPECT_LT(std::fabs(svc[i]), 1.0) << i;
    }
}

TEST(ResponseCurves, ServiceCurveIgnoresTheControlsButNotTheSpeaker) {
    std::vector<double> cur1, svc1, cur2, svc2;
    hgui::computeCurves(typical(), 48000.0, cur1, svc1);
    q729::HSetting other;  // every control somewhere else
    other.treble = 0.9;
    other.volume = 0.05;
    for (double& e : other.eq) e = 0.1;
    hgui::computeCurves(other, 48000.0, cur2, svc2);
    expectSame(svc1, svc2);

    q729::HSetting speaker = typical();
    speaker.speaker = true;
    std::vector<double> cur3, svc3;
    hgui::computeCurves(speaker, 48000.0, cur3, svc3);
    // The speaker must add the same dB to both curves at each point, for example about +2.2 near
    // 100 Hz.
    for (int i = 0; i < 120; ++i) {
        const double f = hgui::curveHz(i);
        EXPECT_NEAR(svc3[i] - svc1[i], speakerDb(f), 1e-6) << f;
        EXPECT_NEAR(cur3[i] - cur1[i], speakerDb(f), 1e-6) << f;
    }
}

TEST(ResponseCurves, JackAndPowerAmpDoNotChangeTheCurves) {
    std::vector<double> cur1, svc1, cur2, svc2, cur3, svc3;
    hgui::computeCurves(typical(), 48000.0, cur1, svc1);
    q729::HSetting low = typical();
    // Only the input gain differs from typical(), so a change in either curve could come from
    // nothing else.
    low.inGain = 0.2445320496623083;
    hgui::computeCurves(low, 48000.0, cur2, svc2);
    expectSame(cur1, cur2);
    expectSame(svc1, svc2);
    q729::HSetting pa = typical();
    pa.powerAmp = true;
    hgui::computeCurves(pa, 48000.0, cur3, svc3);
    expectSame(cur1, cur3);
    expectSame(svc1, svc3);
}

TEST(ResponseCurves, ANonNumberResponseIsTheFloorNotMinusInfinity) {
    q729::HSetting bad = typical();
    // One NaN control is enough to spoil the whole response, so all 120 points must be at the
    // floor.
    bad.treble = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> out;
    hgui::responseCurve(bad, 48000.0, out);
    ASSERT_EQ(out.size(), 120u);
    // NaN equals nothing, itself included, so a NaN that slipped through fails here just as minus
    // infinity would.
    for (double v : out) EXPECT_EQ(v, -240.0);
}

} // namespace
