// Guards the demo riff's synthesis against its plain definition: every harmonic of every note
// as an exponentially decaying sine, summed sample by sample, then scaled to a -6 dBFS peak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "tools/q729-render/demo_riff.h"

namespace {

std::vector<double> definition(double rate, double seconds) {
    const int midi[16] = {28, 28, 40, 28, 31, 33, 28, 28, 38, 28, 35, 33, 31, 28, 31, 33};
    const double accent[16] = {1.0, 0.6, 0.8, 0.6, 0.9, 0.7, 0.6, 0.7, 1.0, 0.6, 0.8, 0.7, 0.9, 0.6, 0.7, 0.8};
    const size_t total = static_cast<size_t>(seconds * rate);
    const double eighth = 60.0 / 110.0 / 2.0;
    // A note sounds for 92% of its slot, 0.251 s of 0.273 s, so neighbouring notes never overlap.
    const size_t length = static_cast<size_t>(0.92 * eighth * rate);
    const double tLen = static_cast<double>(length) / rate;
    std::vector<double> mix(total, 0.0);
    for (size_t n = 0;; ++n) {
        // Each start is computed from n, not added up, so truncating to whole samples doesn't
        // build up into drift.
        const size_t start = static_cast<size_t>(static_cast<double>(n) * eighth * rate);
        if (start >= total) break;
        const double f = 440.0 * std::pow(2.0, (midi[n % 16] - 69) / 12.0);
        // The highest note, MIDI 40, is 82.4 Hz and its 40th harmonic 3296 Hz, so every note gets
        // all 40, below Nyquist even at 8000 Hz.
        for (int k = 1; k <= 40 && k * f < 5000.0; ++k) {
            // The sine factor shapes the spectrum: for k = 9 it is sin(1.98 pi), about -0.06, so
            // that harmonic nearly vanishes.
            const double a = accent[n % 16] * std::sin(std::numbers::pi * k * 0.22) / k;
            for (size_t i = 0; i < length && start + i < total; ++i) {
                const double t = static_cast<double>(i) / rate;
                // Higher harmonics die faster: the decay rate is 2.4 per second for k = 1 and 37.5
                // for k = 40. The 3 ms ramp in and the 15 ms fade out bring both ends to zero,
                // which avoids clicks.
                double env = std::exp(-(1.5 + 0.9 * k) * t) * std::min(1.0, t / 0.003);
                if (t > tLen - 0.015) env *= std::max(0.0, (tLen - t) / 0.015);
                mix[start + i] += a * env * std::sin(2.0 * std::numbers::pi * k * f / rate * static_cast<double>(i));
            }
        }
    }
    double peak = 0.0;
    for (double x : mix) peak = std::max(peak, std::abs(x));
    // A peak of 0.5 is -6 dBFS. It is taken over the rendered length, so the scale can depend on
    // seconds.
    for (double& x : mix) x *= 0.5 / peak;
    return mix;
}

TEST(DemoRiff, FollowsItsDefinition) {
    const struct {
        double rate, seconds;
    } cases[] = {{48000, 4.6}, {44100, 1.3}, {8000, 2.0}}; // the last note cut short in each
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::vector<float> riff = demoRiff(c.rate, c.seconds);
        const std::vector<double> want = definition(c.rate, c.seconds);
        // Must hold before the loop, which indexes both vectors by the riff's size.
        ASSERT_EQ(riff.size(), want.size());
        double worst = 0.0;
        for (size_t i = 0; i < riff.size(); ++i) worst = std::max(worst, std::abs(riff[i] - want[i]));
        EXPECT_LT(worst, 1e-6);
    }
    EXPECT_TRUE(demoRiff(48000, 0).empty());
}

} // namespace
