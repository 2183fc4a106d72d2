// The engine: silence before parts, stage switches, clipper, non-finite handling, restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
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
    core.runner.syncState();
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

TEST(HCore, VolumeGlidesWith15MsConstantThenSnapsAndStopsRebuilding) {
    const double fs = 48000.0;
    q729::HSetting s;
    s.volume = 0.2;
    q729::HCore core(fs);
    core.setTarget(q729::STANDARD_PARTS, s);
    EXPECT_FALSE(core.runner.fading); // the first build never fades
    s.volume = 0.9;
    core.setTarget(q729::STANDARD_PARTS, s);
    EXPECT_EQ(core.cur.volume, 0.2);  // nothing moves before the next control step
    std::vector<float> buf(256, 0.0f);
    core.block(buf.data(), 255);
    EXPECT_EQ(core.cur.volume, 0.2);
    core.block(buf.data(), 1);        // the 256th sample is a control step
    const double h = std::exp(-256.0 / (0.015 * fs));
    EXPECT_DOUBLE_EQ(core.cur.volume, 0.2 + 0.7 * (1.0 - h));
    EXPECT_TRUE(core.runner.fading);
    EXPECT_EQ(core.runner.pos, 1.0 / 256.0); // the rebuilt system fades in from that sample
    double expected = 0.2 + 0.7 * (1.0 - h);
    int steps = 1;
    while (core.cur.volume != 0.9 && steps < 100) {
        core.block(buf.data(), 256);
        ++steps;
        const double d = 0.9 - expected;
        expected = std::fabs(d) > 1e-5 ? expected + d * (1.0 - h) : 0.9;
        ASSERT_NEAR(core.cur.volume, expected, 1e-15) << steps;
    }
    EXPECT_EQ(core.cur.volume, 0.9);  // snapped exactly
    core.block(buf.data(), 256);      // finishes the last fade
    core.block(buf.data(), 256);      // no further rebuild
    EXPECT_EQ(core.runner.pos, 1.0);
    EXPECT_FALSE(core.runner.fading && core.runner.pos < 1.0);
}

TEST(HCore, StageSwitchesRampOver20Ms) {
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(fs);
        q729::HSetting s;
        q729::HCore core(fs);
        core.setTarget(q729::STANDARD_PARTS, s);
        std::vector<float> buf(8192, 0.0f);
        core.block(buf.data(), 16);
        EXPECT_EQ(core.paMix, 0.0);
        s.powerAmp = true;
        s.speaker = true;
        core.setTarget(q729::STANDARD_PARTS, s);
        const int ramp = static_cast<int>(std::ceil(0.02 * fs - 1e-9));
        // Summing 1/ramp may land within rounding of the end one sample early or late.
        core.block(buf.data(), ramp - 2);
        EXPECT_LT(core.paMix, 1.0);
        EXPECT_LT(core.spkMix, 1.0);
        EXPECT_GT(core.paMix, 0.99 - 2.0 / ramp);
        core.block(buf.data(), 3);
        EXPECT_EQ(core.paMix, 1.0);
        EXPECT_EQ(core.spkMix, 1.0);
    }
}

TEST(HCore, NewPartsRebuildAtOnceKeepingCapacitorVoltagesAndCurrents) {
    q729::HSetting s;
    q729::HCore core(48000.0);
    core.setTarget(q729::STANDARD_PARTS, s);
    std::vector<float> buf = sine(3000, 90.0, 48000.0);
    core.block(buf.data(), 3000);
    core.runner.syncState();
    const aor::LinRunner before = [&] {
        aor::LinRunner r;
        r.n = core.runner.n;
        r.s.assignZeros(core.runner.s.size());
        r.vc.assignZeros(core.runner.vc.size());
        r.cur.G.assignZeros(core.runner.cur.G.size());
        for (size_t i = 0; i < r.s.size(); ++i) {
            r.s[i] = core.runner.s[i];
            r.vc[i] = core.runner.vc[i];
            r.cur.G[i] = core.runner.cur.G[i];
        }
        return r;
    }();
    q729::HParts p = q729::STANDARD_PARTS;
    p.cBass *= 1.5;
    p.band[2].cEq *= 0.5;
    core.setTarget(p, s);
    EXPECT_FALSE(core.runner.fading);
    EXPECT_EQ(core.runner.pos, 1.0);
    int changed = 0;
    for (int i = 0; i < core.runner.n; ++i) {
        // Trapezoidal companion: s = Gc·v + i with Gc = G/2; v and i are kept.
        const double iBefore = before.s[i] - 0.5 * before.cur.G[i] * before.vc[i];
        const double iAfter = core.runner.s[i] - 0.5 * core.runner.cur.G[i] * core.runner.vc[i];
        EXPECT_NEAR(iAfter, iBefore, 1e-12 * (1.0 + std::fabs(iBefore))) << i;
        EXPECT_EQ(core.runner.vc[i], before.vc[i]);
        changed += core.runner.cur.G[i] != before.cur.G[i];
    }
    EXPECT_EQ(changed, 2);
    // The same parts again change nothing.
    core.setTarget(p, s);
    EXPECT_FALSE(core.runner.fading);
}

TEST(HCore, NonFiniteOutputSilencesTheRestOfTheBlockAndRecovers) {
    q729::HSetting s;
    s.level = 1e308;                 // drive overflows in the power amp
    s.powerAmp = true;
    q729::HCore core(48000.0);
    core.setTarget(q729::STANDARD_PARTS, s);
    std::vector<float> buf = sine(512, 200.0, 48000.0);
    buf[0] = 0.0f;
    core.block(buf.data(), 512);
    int firstZeroRun = -1;
    for (int i = 0; i < 512; ++i)
        if (buf[i] == 0.0f && std::all_of(buf.begin() + i, buf.end(), [](float v) { return v == 0.0f; })) {
            firstZeroRun = i;
            break;
        }
    EXPECT_GE(firstZeroRun, 1);
    EXPECT_EQ(core.paMix, -1.0);     // re-initialised from the targets next block
    EXPECT_EQ(core.levelNow, -1.0);
    s.level = 0.1;
    core.setTarget(q729::STANDARD_PARTS, s);
    buf = sine(512, 200.0, 48000.0);
    core.block(buf.data(), 512);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](float v) { return std::isfinite(v); }));
    EXPECT_NE(buf[300], 0.0f);
}

// An output beyond the float range is as non-finite as a NaN: judged after the conversion,
// it resets the engine instead of reaching the host as infinity.
TEST(HCore, OutputBeyondTheFloatRangeIsTreatedAsNonFinite) {
    q729::HSetting s; // volume, treble, bass at 10: the preamp's largest gain
    q729::HCore core(48000.0);
    core.setTarget(q729::STANDARD_PARTS, s);
    std::vector<float> buf(512);
    for (int i = 0; i < 512; ++i) buf[i] = i % 2 ? -3e38f : 3e38f;
    core.block(buf.data(), 512);
    for (float v : buf) ASSERT_TRUE(std::isfinite(v));
    buf = sine(512, 200.0, 48000.0);
    core.block(buf.data(), 512);
    for (float v : buf) ASSERT_TRUE(std::isfinite(v));
}

// settle jumps to the target setting at once and keeps the signal state: the output equals
// that of an engine which had the target setting all along, where both start from rest.
TEST(HCore, SettleJumpsToTheTargetKeepingTheSignal) {
    const double fs = 48000.0;
    q729::HSetting from, to;
    to.volume = 0.2;
    to.bass = 0.9;
    to.level = 0.4;
    to.inGain = 0.2445320496623083;
    to.powerAmp = true;
    q729::HCore a(fs), b(fs);
    a.setTarget(q729::STANDARD_PARTS, from);
    b.setTarget(q729::STANDARD_PARTS, to);
    b.restart(); // every glide at its target from the start
    a.setTarget(q729::STANDARD_PARTS, to);
    a.settle();
    std::vector<float> x = sine(1024, 80.0, fs), y = x;
    a.block(x.data(), 1024);
    b.block(y.data(), 1024);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(x[i], y[i]) << i;
    EXPECT_EQ(a.levelNow, 0.4);
    EXPECT_EQ(a.paMix, 1.0);
}

// While the controls glide, short calls compile the next control step's system ahead of the
// step; calls that each hold a step never do. Both must sound the same to the bit, also when
// the target moves again after a system was compiled ahead for the old one.
TEST(HCore, CompilingAheadSoundsTheSameAsCompilingAtTheStep) {
    q729::HSetting s;
    s.powerAmp = s.speaker = true;
    q729::HCore shortCalls(48000.0), longCalls(48000.0);
    shortCalls.setTarget(q729::STANDARD_PARTS, s);
    longCalls.setTarget(q729::STANDARD_PARTS, s);
    const std::vector<float> in = sine(16384, 110.0, 48000.0);
    std::vector<float> a = in, b = in;
    auto run = [&](q729::HCore& core, std::vector<float>& buf, int from, int to, int call) {
        for (int i = from; i < to; i += call) core.block(buf.data() + i, std::min(call, to - i));
    };
    run(shortCalls, a, 0, 4096, 32);
    run(longCalls, b, 0, 4096, 4096);
    s.volume = 0.3;                  // a glide starts on a control period's first sample
    shortCalls.setTarget(q729::STANDARD_PARTS, s);
    longCalls.setTarget(q729::STANDARD_PARTS, s);
    run(shortCalls, a, 4096, 4480, 32);
    run(longCalls, b, 4096, 4480, 384);
    s.bass = 0.4;                    // mid-period: the system compiled ahead is for the old target
    shortCalls.setTarget(q729::STANDARD_PARTS, s);
    longCalls.setTarget(q729::STANDARD_PARTS, s);
    run(shortCalls, a, 4480, 8064, 32);
    run(longCalls, b, 4480, 8064, 512);
    EXPECT_FALSE(shortCalls.still()); // gliding all along so far
    run(shortCalls, a, 8064, 16384, 32);
    run(longCalls, b, 8064, 16384, 512);
    EXPECT_TRUE(shortCalls.still());
    for (int i = 0; i < 16384; ++i) ASSERT_EQ(a[i], b[i]) << i;
}

// The speaker model is the analog vented box (its fourth-order polynomial as designed), the
// voice coil and the high-cut, by the bilinear transform: the engine's gain with the speaker
// on over its gain with it off equals the analog response at the warped frequency.
TEST(HCore, SpeakerFollowsTheAnalogBoxAtEveryRate) {
    using cd = std::complex<double>;
    auto analog = [](double hz) {
        const cd s(0.0, 2.0 * M_PI * hz);
        const double a[5] = {1.0, 0.01414194401701212, 8.165862157705583e-05, 1.485283094480904e-07,
                             2.1942611091199713e-10};
        const cd box = a[4] * s * s * s * s / ((((a[4] * s + a[3]) * s + a[2]) * s + a[1]) * s + a[0]);
        const cd cone = 1.0 / (1.0 + s * 5.365853658536585e-05);
        const cd high = 631654681.6697189 / (631654681.6697189 + 35903.916041026205 * s + s * s);
        return std::abs(box * cone * high);
    };
    // Amplitude of the steady part of `y` at `hz` by a least-squares fit of a sine and a cosine.
    auto amplitude = [](const std::vector<float>& y, int from, double hz, double fs) {
        double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
        for (size_t i = size_t(from); i < y.size(); ++i) {
            const double w = 2.0 * M_PI * hz * double(i) / fs, sn = std::sin(w), cs = std::cos(w);
            ss += sn * sn;
            cc += cs * cs;
            sc += sn * cs;
            ys += y[i] * sn;
            yc += y[i] * cs;
        }
        const double det = ss * cc - sc * sc;
        return std::hypot((ys * cc - yc * sc) / det, (yc * ss - ys * sc) / det);
    };
    for (double fs : {48000.0, 192000.0}) {
        for (double hz : {25.0, 45.0, 80.0, 150.0, 1000.0, 5000.0}) {
            SCOPED_TRACE(testing::Message() << fs << " Hz, " << hz << " Hz");
            q729::HSetting on, off;
            on.speaker = true;
            q729::HCore withSpeaker(fs), without(fs);
            withSpeaker.setTarget(q729::STANDARD_PARTS, on);
            without.setTarget(q729::STANDARD_PARTS, off);
            const int n = int(fs * 1.5);
            std::vector<float> a = sine(n, hz, fs, 0.01), b = a;
            withSpeaker.block(a.data(), n);
            without.block(b.data(), n);
            const double warped = fs / M_PI * std::tan(M_PI * hz / fs);
            const double db = 20.0 * std::log10(amplitude(a, n / 2, hz, fs) / amplitude(b, n / 2, hz, fs));
            EXPECT_NEAR(db, 20.0 * std::log10(analog(warped)), 2e-3);
        }
    }
}
