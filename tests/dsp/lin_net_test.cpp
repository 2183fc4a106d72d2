// Netlist numbering, element values and compiled systems of small circuits.
#include <gtest/gtest.h>

#include <stdexcept>

#include "plugin/dsp/lin_net.h"

TEST(LinNet, GroundIsMinusOneAndNamesAreNumberedInOrder) {
    aor::LinNet net;
    EXPECT_EQ(net.N("0"), -1);
    EXPECT_EQ(net.nodeCount, 0);
    EXPECT_EQ(net.N("in"), 0);
    EXPECT_EQ(net.N("x"), 1);
    EXPECT_EQ(net.N("in"), 0);
    net.R("y", "in", 10.0);          // first node first
    EXPECT_EQ(net.N("y"), 2);
    EXPECT_EQ(net.nodeCount, 3);
}

TEST(LinNet, TinyResistorsBecomeOneMilliohmLinks) {
    struct Case { double ohms, siemens; } cases[] = {
        {0.0, 1000.0}, {1e-6, 1000.0}, {-5.0, 1000.0}, {0.001, 1.0 / 0.001}, {2000.0, 0.0005}};
    for (const Case& c : cases) {
        aor::LinNet net;
        net.R("a", "b", c.ohms);
        SCOPED_TRACE(c.ohms);
        EXPECT_EQ(net.res[0].g, c.siemens);
    }
}

TEST(LinNet, CapacitorStoresCompanionConductance) {
    aor::LinNet net;
    net.C("in", "o", 1e-6, 48000.0);
    EXPECT_DOUBLE_EQ(net.caps[0].g, 0.096);
    EXPECT_EQ(net.rate, 48000.0);
    net.R("o", "0", 1000.0);
    const aor::LinSys sys = net.compile("o", {});
    ASSERT_EQ(sys.n, 1);
    EXPECT_DOUBLE_EQ(sys.G[0], 0.192);
}

TEST(LinNet, SeriesRcNamesItsInnerNodes) {
    aor::LinNet net;
    for (int k = 0; k < 11; ++k) net.RC("in", "o", 100.0, 1e-9, 48000.0);
    EXPECT_TRUE(net.nodes.count("rc0"));
    EXPECT_TRUE(net.nodes.count("rc10"));
    EXPECT_EQ(net.rcSerial, 11u);
    // The resistor sits on the side of the first node.
    EXPECT_EQ(net.res[0].a, net.N("in"));
    EXPECT_EQ(net.res[0].b, net.N("rc0"));
    EXPECT_EQ(net.caps[0].a, net.N("rc0"));
}

TEST(LinNet, ResistorOnlyCircuitHasNoStates) {
    aor::LinNet net;
    net.R("in", "o", 1000.0);
    const aor::LinSys sys = net.compile("o", {});
    EXPECT_EQ(sys.n, 0);
    EXPECT_DOUBLE_EQ(sys.D, 1.0);
}

TEST(LinNet, SeriesRcHighPassHasOneStateAndExpectedEquations) {
    // in -R- rc0 -C- o, R2 from o to ground. A unit current into rc0 and out of o, with the
    // source shorted, sees the companion conductance gc in parallel with R + R2.
    const double R = 1000.0, R2 = 3000.0, fs = 48000.0;
    aor::LinNet net;
    net.RC("in", "o", R, 1e-6, fs);
    net.R("o", "0", R2);
    const aor::LinSys sys = net.compile("o", {{"o", "o"}, {"in", "o"}});
    ASSERT_EQ(sys.n, 1);
    const double gc = 2.0 * 1e-6 * fs;
    // Capacitor voltage per injected unit current: the source current sees gc || (R + R2).
    const double Rt = R + R2;
    EXPECT_NEAR(sys.A[0], Rt / (1.0 + gc * Rt), 1e-12);
    EXPECT_NEAR(sys.B[0], 1.0 / (1.0 + gc * Rt), 1e-12);
    EXPECT_NEAR(sys.D, R2 * gc / (1.0 + gc * Rt), 1e-12);
    ASSERT_EQ(sys.Cp.size(), 2u);
    EXPECT_EQ(sys.Cp[0][0], 0.0);    // same node twice: zero row
    EXPECT_EQ(sys.Dp[0], 0.0);
}

TEST(LinNet, MissingNodesThrow) {
    aor::LinNet net;
    net.R("in", "o", 1.0);
    EXPECT_THROW((void)net.compile("x", {}), std::out_of_range);
    EXPECT_THROW((void)net.compile("0", {}), std::out_of_range);
    EXPECT_THROW((void)net.compile("o", {{"o", "nowhere"}}), std::out_of_range);
    aor::LinNet noIn;
    noIn.R("a", "o", 1.0);
    EXPECT_THROW((void)noIn.compile("o", {}), std::out_of_range);
}
