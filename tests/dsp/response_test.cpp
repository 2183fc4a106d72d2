// The frequency-domain solver against circuit theory on small networks.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

#include "plugin/dsp/amp_circuit.h"
#include "plugin/dsp/response.h"

// Checks the complex gain that responseAt gives from node "in" to a named node against results
// known in advance. Two small networks are compared with closed-form gains, and two builds of the
// amplifier circuit with each other. The last test fixes how missing nodes are reported.
TEST(Response, EqualDividerIsOneHalfAtAnyFrequency) {
    aor::LinNet net;
    net.R("in", "o", 4700.0);
    net.R("o", "0", 4700.0);
    for (double hz : {0.0, 20.0, 1000.0, 96000.0}) {
        const std::complex<double> h = aor::responseAt(net, hz, "o");
        EXPECT_NEAR(h.real(), 0.5, 1e-15);
        EXPECT_NEAR(h.imag(), 0.0, 1e-15);
    }
}

TEST(Response, SeriesCapShuntResistorIsFirstOrderHighPass) {
    const double R = 10e3, C = 100e-9;
    aor::LinNet net;
    net.C("in", "o", C, 44100.0);
    net.R("o", "0", R);
    for (double hz : {10.0, 159.15494309189535, 5000.0}) {
        const std::complex<double> jwrc(0.0, 2.0 * std::numbers::pi * hz * R * C);
        const std::complex<double> want = jwrc / (1.0 + jwrc);
        const std::complex<double> got = aor::responseAt(net, hz, "o");
        EXPECT_NEAR(std::abs(got - want), 0.0, 1e-12) << hz;
    }
    // RC is 1 ms, so the corner is 159.15 Hz, where jwrc equals j: j/(1+j) = (1+j)/2, magnitude
    // 0.7071 and phase +45 degrees.
    const std::complex<double> corner = aor::responseAt(net, 1.0 / (2.0 * std::numbers::pi * R * C), "o");
    EXPECT_NEAR(std::abs(corner), std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(std::arg(corner) * 180.0 / std::numbers::pi, 45.0, 1e-9);
}

TEST(Response, AmpCircuitDoesNotDependOnTheRateItWasBuiltAt) {
    const q729::HSetting s;
    const aor::LinNet a = q729::netH(q729::STANDARD_PARTS, s, 44100.0);
    // Capacitors are stored as conductances that grow with the rate, so the solver must divide the
    // rate out again for both nets to agree.
    const aor::LinNet b = q729::netH(q729::STANDARD_PARTS, s, 192000.0);
    for (double hz : {20.0, 100.0, 1000.0, 15000.0}) {
        const std::complex<double> ha = aor::responseAt(a, hz, "o");
        const std::complex<double> hb = aor::responseAt(b, hz, "o");
        EXPECT_NEAR(std::abs(ha - hb) / std::abs(ha), 0.0, 1e-9) << hz;
    }
    // An ideal source drives "in", so the gain there is 1 whatever the circuit loads it with.
    EXPECT_NEAR(std::abs(aor::responseAt(a, 1000.0, "in") - 1.0), 0.0, 1e-12);
}

TEST(Response, MissingNodesThrow) {
    aor::LinNet net;
    net.R("in", "o", 1.0);
    // Ground is refused as an output in the same way as an unknown name.
    EXPECT_THROW((void)aor::responseAt(net, 100.0, "0"), std::out_of_range);
    EXPECT_THROW((void)aor::responseAt(net, 100.0, "x"), std::out_of_range);
    aor::LinNet noIn;
    noIn.R("a", "o", 1.0);
    EXPECT_THROW((void)aor::responseAt(noIn, 100.0, "o"), std::out_of_range);
}
