// The compiled runner against the frequency-domain solver: a steady sine at digital
// frequency f must come out scaled by the circuit's response at the bilinear-warped
// analog frequency (fs/π)·tan(π·f/fs).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "plugin/dsp/amp_circuit.h"
#include "plugin/dsp/lin_runner.h"
#include "plugin/dsp/response.h"

namespace {

// Complex amplitude ratio out/in at `hz`, measured over one second after `settleSeconds`.
std::complex<double> measured(aor::LinRunner& r, double hz, double fs, double settleSeconds) {
    const double w = 2.0 * M_PI * hz / fs;
    const long settle = std::lround(settleSeconds * fs);
    const long window = std::lround(fs); // whole periods for integer hz and fs
    std::complex<double> X = 0.0, Y = 0.0;
    for (long t = 0; t < settle + window; ++t) {
        const double x = std::sin(w * t);
        const double y = r.step(x);
        if (t >= settle) {
            const std::complex<double> e = std::polar(1.0, -w * t);
            X += x * e;
            Y += y * e;
        }
    }
    return Y / X;
}

} // namespace

TEST(TimeDomain, SteadySineMatchesResponseAtWarpedFrequency) {
    struct Case { double fs, hz; double treble, volume, eq0; } cases[] = {
        {48000.0, 40.0, 0.15, 0.15, 0.5},
        {48000.0, 200.0, 0.15, 0.15, 0.0},
        {48000.0, 1000.0, 1.0, 0.5, 0.5},
        {48000.0, 6000.0, 0.0, 1.0, 1.0},
        {48000.0, 15000.0, 0.5, 0.15, 0.5},
        {44100.0, 63.0, 0.15, 0.15, 0.0},
        {96000.0, 19000.0, 1.0, 1.0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz at " << c.fs);
        q729::HSetting s;
        s.treble = c.treble;
        s.volume = c.volume;
        s.eq[0] = c.eq0;
        const aor::LinNet net = q729::netH(q729::STANDARD_PARTS, s, c.fs);
        aor::LinRunner r;
        r.set(net.compile("o", {}), 1.0, false);
        const std::complex<double> got = measured(r, c.hz, c.fs, 8.0);
        const double warped = c.fs / M_PI * std::tan(M_PI * c.hz / c.fs);
        const std::complex<double> want = aor::responseAt(net, warped, "o");
        EXPECT_NEAR(20.0 * std::log10(std::abs(got / want)), 0.0, 1e-3);
        EXPECT_NEAR(std::arg(got / want) * 180.0 / M_PI, 0.0, 0.01);
        // The unwarped frequency is measurably off at the top of the band.
        if (c.hz > 10000.0) {
            const std::complex<double> plain = aor::responseAt(net, c.hz, "o");
            EXPECT_GT(std::abs(std::arg(got / plain)) * 180.0 / M_PI, 0.05);
        }
    }
}
