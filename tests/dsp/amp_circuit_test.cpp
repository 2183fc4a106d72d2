// The preamp netlist: element counts, node names, control behaviour at the edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "plugin/dsp/amp_circuit.h"
#include "plugin/dsp/response.h"

namespace {

// Phase is dropped and only the magnitude counts: a ratio of 10 gives 20 dB, and an exact zero
// gives minus infinity, which still passes a less-than check.
double db(std::complex<double> h) { return 20.0 * std::log10(std::abs(h)); }

// Builds a new netlist for each call, so no setting carries over from one reading to the next.
double gainDb(const q729::HSetting& s, double hz) {
    return db(aor::responseAt(q729::netH(q729::STANDARD_PARTS, s, 48000.0), hz, "o"));
}

} // namespace

TEST(AmpCircuit, CountsAndNamesAreFixedByTheSchematic) {
    // 0.5 and 0.49 lie on either side of the slider's centre tap, 0 and 1 at its ends; counts that
    // differed between them would rule out retuning a netlist in place.
    for (double eq : {0.0, 0.5, 0.49, 1.0}) {
        q729::HSetting s;
        for (double& e : s.eq) e = eq;
        aor::LinNet net = q729::netH(q729::STANDARD_PARTS, s, 48000.0);
        EXPECT_EQ(net.nodeCount, 48);
        EXPECT_EQ(net.res.size(), 56u);
        EXPECT_EQ(net.caps.size(), 32u);
        EXPECT_EQ(net.bjts.size(), 9u);
        EXPECT_EQ(net.find("in"), 0);
        for (const char* name : {"src", "rc3", "gb4", "ge0", "BA", "BB", "po", "o", "vw"})
            EXPECT_TRUE(net.nodes.count(name)) << name;
        // The compiled system has one state per capacitor, hence the same 32 as above.
        EXPECT_EQ(q729::buildH(q729::STANDARD_PARTS, s, 48000.0).n, 32);
    }
}

TEST(AmpCircuit, RetunedNetlistEqualsAFreshOne) {
    // Settings that visit both halves of every slider, the centre and the ends.
    q729::HNet h;
    q729::HParts other = q729::STANDARD_PARTS;
    other.cBass *= 2.0;
    other.potEq = 100e3;
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        q729::HSetting s;
        s.treble = (k % 4) / 3.0;
        s.bass = (k % 3) / 2.0;
        s.middle = 1.0 - (k % 5) / 4.0;
        s.volume = k == 3 ? 0.0 : 0.1 * k;
        // Each round puts the five sliders at five different positions and the next round shifts
        // them by one: k = 0 gives 0, 0.25, 0.5, 0.75, 1 and k = 1 gives 0.25, 0.5, 0.75, 1, 0.
        for (int e = 0; e < 5; ++e) s.eq[e] = ((k + e) % 5) / 4.0;
        // The other parts apply in round 7 alone and the other rate in round 9 alone, so the
        // rounds after them also test the way back.
        const q729::HParts& parts = k == 7 ? other : q729::STANDARD_PARTS;
        const double fs = k == 9 ? 96000.0 : 48000.0;
        h.describe(parts, s, fs);
        const aor::LinNet fresh = q729::netH(parts, s, fs);
        ASSERT_EQ(h.net.nodes, fresh.nodes);
        ASSERT_EQ(h.net.res.size(), fresh.res.size());
        for (size_t i = 0; i < fresh.res.size(); ++i) {
            EXPECT_EQ(h.net.res[i].a, fresh.res[i].a) << i;
            EXPECT_EQ(h.net.res[i].b, fresh.res[i].b) << i;
            // Exact equality is meant: retuning has to give the same bits as building anew, not
            // merely close values.
            EXPECT_EQ(h.net.res[i].g, fresh.res[i].g) << i;
        }
        for (size_t i = 0; i < fresh.caps.size(); ++i) EXPECT_EQ(h.net.caps[i].g, fresh.caps[i].g) << i;
        EXPECT_EQ(h.net.rate, fresh.rate);
        EXPECT_EQ(h.net.compile("o", {}).A, fresh.compile("o", {}).A);
    }
}

TEST(AmpCircuit, VolumeAtZeroSilencesByMoreThan100Db) {
    q729::HSetting on, off;
    off.volume = 0.0;
    EXPECT_LT(gainDb(off, 1000.0) - gainDb(on, 1000.0), -100.0);
}

TEST(AmpCircuit, SliderIsContinuousAcrossTheCentreTap) {
    q729::HSetting at, below;
    at.eq[0] = 0.5;
    // The largest double below 0.5 selects the other half of the slider at practically the same
    // position, so a gain step here could only come from the change of branch.
    below.eq[0] = std::nextafter(0.5, 0.0);
    // The 1 Ω minimum leg ties the wiper to ground on either side, so only a trace of the
    // other bus leaks through.
    for (double hz : {40.0, 60.0, 100.0}) EXPECT_NEAR(gainDb(at, hz), gainDb(below, hz), 1e-3) << hz;
}

TEST(AmpCircuit, EqSlidersBoostTowardZeroAndCutTowardOne) {
    const double hz[5] = {60.0, 150.0, 320.0, 640.0, 1250.0};
    for (int k = 0; k < 5; ++k) {
        q729::HSetting centre, boost, cut;
        boost.eq[k] = 0.0;
        cut.eq[k] = 1.0;
        const double c = gainDb(centre, hz[k]);
        EXPECT_GT(gainDb(boost, hz[k]) - c, 6.0) << k;
        EXPECT_LT(gainDb(cut, hz[k]) - c, -6.0) << k;
    }
}

TEST(AmpCircuit, BassAndMiddleAreDifferentElements) {
    // The two controls swap values; if they acted on the circuit alike, both curves would coincide
    // and the largest difference would stay near zero.
    q729::HSetting a, b;
    a.bass = 0.2;
    a.middle = 0.8;
    b.bass = 0.8;
    b.middle = 0.2;
    double most = 0.0;
    for (double hz : {50.0, 100.0, 300.0, 1000.0, 3000.0})
        most = std::max(most, std::fabs(gainDb(a, hz) - gainDb(b, hz)));
    EXPECT_GT(most, 0.5);
}
