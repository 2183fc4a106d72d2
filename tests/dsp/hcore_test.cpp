// The engine: silence before parts, stage switches, clipper, non-finite handling, restart.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plugin/dsp/amp_circuit.h"
#include "plugin/dsp/hcore.h"
#include "plugin/dsp/power_amp.h"

namespace {

std::vector<float> sine(int count, double hz, double fs, double amp = 0.5) {
    std::vector<float> v(count);
    for (int i = 0; i < count; ++i) v[i] = static_cast<float>(amp * std::sin(2.0 * M_PI * hz * i / fs));
    return v;
}

} // namespace

TEST(HCore, OutputsSilenceBeforeTheFirstSetTarget) {
    q729::HCore core(48000.0);
    std::vector<float> buf = sine(300, 440.0, 48000.0);
    core.block(buf.data(), static_cast<int>(buf.size()));
    for (float v : buf) ASSERT_EQ(v, 0.0f);
}

TEST(HCore, WithStagesOffOutputIsInvertedPreampTimesInputGain) {
    const double fs = 48000.0;
    q729::HSetting s;
    s.inGain = 0.2445320496623083;
    q729::HCore core(fs);
    core.setTarget(q729::STANDARD_PARTS, s);
    core.restart();
    aor::LinRunner ref;
    ref.set(q729::buildH(q729::STANDARD_PARTS, s, fs), 1.0, false);
    std::vector<float> buf = sine(2000, 200.0, fs);
    const std::vector<float> in = buf;
    core.block(buf.data(), static_cast<int>(buf.size()));
    for (size_t i = 0; i < buf.size(); ++i) {
        const float want = -static_cast<float>(ref.step(in[i]) * s.inGain);
        ASSERT_NEAR(buf[i], want, 1e-6f * std::max(1.0f, std::fabs(want))) << i;
    }
}

TEST(HCore, NonFiniteInputIsSilenceAndIsOverwritten) {
    q729::HCore core(48000.0);
    core.setTarget(q729::STANDARD_PARTS, q729::HSetting{});
    std::vector<float> buf(64, 0.0f);
    buf[3] = NAN;
    buf[9] = INFINITY;
    core.block(buf.data(), 64);
    for (float v : buf) ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(core.runner.s[0], 0.0); // a zero input from rest leaves the states at rest
}

TEST(HCore, ClipperIsLinearTo38VoltsThenApproaches42) {
    EXPECT_EQ(q729::clip42(38.0), 38.0);
    EXPECT_EQ(q729::clip42(-12.5), -12.5);
    EXPECT_EQ(q729::clip42(0.0), 0.0);
    EXPECT_DOUBLE_EQ(q729::clip42(-50.0), -(38.0 + 4.0 * std::tanh(3.0)));
    const double c100 = q729::clip42(100.0);
    EXPECT_LT(c100, 42.0);
    EXPECT_GT(c100, 41.999);
    double last = 0.0;               // monotonic and odd
    for (double e = 0.0; e < 80.0; e += 0.25) {
        const double c = q729::clip42(e);
        EXPECT_GE(c, last);
        EXPECT_EQ(q729::clip42(-e), -c);
        last = c;
    }
}

TEST(HCore, PowerAmpPeakRecordsDriveOnlyWhenOn) {
    q729::HSetting s;
    q729::HCore core(48000.0);
    core.setTarget(q729::STANDARD_PARTS, s);
    std::vector<float> buf = sine(4800, 100.0, 48000.0);
    core.block(buf.data(), 4800);
    EXPECT_EQ(core.paPeak, 0.0);
    s.powerAmp = true;
    core.setTarget(q729::STANDARD_PARTS, s);
    buf = sine(4800, 100.0, 48000.0);
    core.block(buf.data(), 4800);
    EXPECT_GT(core.paPeak, 0.0);
}

TEST(HCore, RestartEqualsAFreshEngine) {
    q729::HSetting s;
    s.powerAmp = true;
    s.speaker = true;
    s.volume = 0.4;
    q729::HCore used(44100.0), fresh(44100.0);
    used.setTarget(q729::STANDARD_PARTS, q729::HSetting{});
    std::vector<float> noise = sine(3000, 300.0, 44100.0);
    used.block(noise.data(), 3000);
    used.setTarget(q729::STANDARD_PARTS, s);
    used.restart();
    used.ctlCount = 0;
    fresh.setTarget(q729::STANDARD_PARTS, s);
    std::vector<float> a = sine(3000, 80.0, 44100.0), b = a;
    used.block(a.data(), 3000);
    fresh.block(b.data(), 3000);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(a[i], b[i]) << i;
}
