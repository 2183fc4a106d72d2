// The preamp netlist: element counts, node names, control behaviour at the edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "plugin/dsp/amp_circuit.h"
#include "plugin/dsp/response.h"

namespace {

double db(std::complex<double> h) { return 20.0 * std::log10(std::abs(h)); }

double gainDb(const q729::HSetting& s, double hz) {
    return db(aor::responseAt(q729::netH(q729::STANDARD_PARTS, s, 48000.0), hz, "o"));
}

} // namespace

TEST(AmpCircuit, CountsAndNamesAreFixedByTheSchematic) {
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
        EXPECT_EQ(q729::buildH(q729::STANDARD_PARTS, s, 48000.0).n, 32);
    }
}

TEST(AmpCircuit, DescribingAgainIntoOneNetlistGivesTheSameSystem) {
    q729::HSetting a, b;
    b.eq[2] = 0.1;                   // the other branch of a slider
    b.volume = 0.3;
    aor::LinNet reused;
    q729::describeH(reused, q729::STANDARD_PARTS, a, 48000.0);
    q729::describeH(reused, q729::STANDARD_PARTS, b, 48000.0);
    const aor::LinNet fresh = q729::netH(q729::STANDARD_PARTS, b, 48000.0);
    EXPECT_EQ(reused.nodes, fresh.nodes);
    const aor::LinSys x = reused.compile("o", {});
    const aor::LinSys y = fresh.compile("o", {});
    EXPECT_EQ(x.A, y.A);
    EXPECT_EQ(x.B, y.B);
    EXPECT_EQ(x.C, y.C);
    EXPECT_EQ(x.D, y.D);
}

TEST(AmpCircuit, VolumeAtZeroSilencesByMoreThan100Db) {
    q729::HSetting on, off;
    off.volume = 0.0;
    EXPECT_LT(gainDb(off, 1000.0) - gainDb(on, 1000.0), -100.0);
}

TEST(AmpCircuit, SliderIsContinuousAcrossTheCentreTap) {
    q729::HSetting at, below;
    at.eq[0] = 0.5;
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
