// The DI blend and the bypass through the loaded module: at rest they leave the amp's samples
// alone bit for bit, 0 % is the scaled clean input, the blend glides, the bypass cross-fades
// sample by sample and comes back to the running amp, and old states play as before.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "plugin/dsp/control_laws.h"
#include "plugin/dsp/dry_mix.h"
#include "plugin/dsp/hcore.h"
#include "tests/clap/fixture.h"

namespace {

constexpr double FS = 48000.0;
constexpr uint32_t BLOCK = 256;
constexpr double K = q729::DryMix::DI_GAIN;

/// A bass-like test signal for channel c at frame i: a low fundamental with harmonics,
/// a plucked envelope every 0.25 s, different on the two channels.
double signal(uint32_t c, uint64_t i) {
    const double t = double(i) / FS;
    const double f = c == 0 ? 55.0 : 73.4;
    const double env = 0.2 + 0.8 * std::exp(-8.0 * std::fmod(t, 0.25));
    const double w = 2.0 * std::numbers::pi * f * t;
    return 0.3 * env * (std::sin(w) + 0.5 * std::sin(2 * w + 0.3) + 0.25 * std::sin(3 * w + 1.1));
}

/// One activated, started instance with its own host.
struct Amp {
    th::TestHost host;
    th::Instance inst{ct::module(), host};
    explicit Amp(const std::string& state) {
        EXPECT_TRUE(inst.loadState(state));
        EXPECT_TRUE(inst.activate(FS, 1, 1024));
        EXPECT_TRUE(inst.start());
    }
};

/// Plays frames [from, from + blocks·BLOCK) of the test signal; returns channel c's output
/// (or, with `input`, the input as the host passed it). `events` go with the first block.
struct Played {
    std::vector<float> out[2], in[2];
};
Played play(th::Instance& inst, uint64_t from, uint32_t blocks, uint32_t channels = 2,
            th::InputEvents* events = nullptr) {
    th::Audio audio({{channels, 32}}, {{channels, 32}}, BLOCK);
    Played p;
    for (uint32_t b = 0; b < blocks; ++b) {
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < BLOCK; ++i) audio.setIn(0, c, i, signal(c, from + uint64_t(b) * BLOCK + i));
        inst.process(audio, BLOCK, b == 0 ? events : nullptr);
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t i = 0; i < BLOCK; ++i) {
                p.out[c].push_back(float(audio.out(0, c, i)));
                p.in[c].push_back(float(signal(c, from + uint64_t(b) * BLOCK + i)));
            }
    }
    return p;
}

// Mono, fixed reference, the amp at its defaults with the blend at 100 % and no bypass: the
// output is the engine's own, sample for sample, as the process loop had it before the clean
// path existed (one engine, restarted at the setting, the output level at 0 dB).
TEST(BlendBypass, AtRestTheOutputIsTheEnginesBitForBit) {
    for (const char* state : {"15=1\n", "15=1\n11=1\n13=1\n1=8\n12=900\n"}) {
        SCOPED_TRACE(state);
        Amp amp(state);
        double values[PD_AMP_COUNT];
        for (int32_t i = 0; i < PD_AMP_COUNT; ++i) values[i] = amp.inst.value(clap_id(i));
        q729::HCore core(FS);
        core.setTarget(q729::STANDARD_PARTS, q729::controlSetting(values));
        core.restart();
        const Played p = play(amp.inst, 0, 40, 1);
        std::vector<float> ref = p.in[0];
        for (size_t at = 0; at < ref.size(); at += BLOCK) {
            core.tgt.level = values[P_INSTRUMENT_LEVEL] / 1000.0;
            core.block(ref.data() + at, int(BLOCK));
        }
        ASSERT_EQ(p.out[0], ref);
    }
}

// Moving the blend away and back, and bypassing and coming back, ends in the very samples
// of an instance that was never touched: the glide lands on 100 %, and the engines ran on
// while bypassed.
TEST(BlendBypass, MovedAwayAndBackTheOutputIsUntouchedAgain) {
    const char* state = "15=1\n11=1\n1=7\n";
    Amp touched(state), still(state);
    th::InputEvents away, back;
    away.addParam(P_BLEND, 30.0);
    away.addParam(P_BYPASS, 1.0, 100);
    back.addParam(P_BLEND, 100.0);
    back.addParam(P_BYPASS, 0.0, 17);
    play(touched.inst, 0, 10, 2, &away);
    play(still.inst, 0, 10);
    play(touched.inst, 10 * BLOCK, 1, 2, &back);
    play(still.inst, 10 * BLOCK, 1);
    // The 20 ms glide comes within 1e-6 of its target in about 0.28 s.
    play(touched.inst, 11 * BLOCK, 80);
    play(still.inst, 11 * BLOCK, 80);
    const Played a = play(touched.inst, 91 * BLOCK, 20), b = play(still.inst, 91 * BLOCK, 20);
    EXPECT_EQ(a.out[0], b.out[0]);
    EXPECT_EQ(a.out[1], b.out[1]);
}

// At 0 % the output is the clean input times the DI gain, times the output level, whatever
// the amp is set to; each channel keeps its own input.
TEST(BlendBypass, ZeroPercentIsTheScaledInput) {
    for (const char* state : {"16=0\n15=1\n", "16=0\n15=0\n11=1\n13=1\n1=10\n14=-6\n"}) {
        SCOPED_TRACE(state);
        Amp amp(state);
        const double g = std::pow(10.0, amp.inst.value(P_OUTPUT_LEVEL) / 20.0);
        const Played p = play(amp.inst, 0, 20);
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < p.out[c].size(); ++i)
                ASSERT_NEAR(p.out[c][i], K * p.in[c][i] * g, 1e-6) << "channel " << c << " frame " << i;
    }
}

// Between the ends the two parts add linearly, and a move glides with the output level's
// 20 ms time constant rather than jumping.
TEST(BlendBypass, BlendIsLinearAndGlides) {
    const char* state = "15=1\n1=8\n";
    Amp half(std::string(state) + "16=50\n"), amp(state);
    const Played h = play(half.inst, 0, 20), a = play(amp.inst, 0, 20);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < h.out[c].size(); ++i)
            ASSERT_NEAR(h.out[c][i], 0.5 * a.out[c][i] + 0.5 * K * h.in[c][i], 1e-6) << "frame " << i;

    th::InputEvents toDi;
    toDi.addParam(P_BLEND, 0.0);
    const Played m = play(half.inst, 20 * BLOCK, 20, 2, &toDi), r = play(amp.inst, 20 * BLOCK, 20);
    const double k = 1.0 - std::exp(-1.0 / (0.02 * FS));
    double w = 0.5;
    int checked = 0;
    for (size_t i = 0; i < m.out[0].size(); ++i) {
        w += (0.0 - w) * k;
        const double dry = K * m.in[0][i], wet = r.out[0][i];
        if (std::fabs(wet - dry) < 1e-2) continue; // the share is not measurable there
        EXPECT_NEAR((m.out[0][i] - dry) / (wet - dry), w, 1e-4) << "frame " << i;
        ++checked;
    }
    EXPECT_GT(checked, 2000);
}

// Bypass on at a frame inside a block, off again later: the output moves from the amp to the
// clean input along a straight 5 ms fade, sample by sample, is the input itself while
// bypassed, and fades back to the running amp, which then plays exactly as if never bypassed.
TEST(BlendBypass, BypassCrossFadesSampleBySample) {
    const char* state = "15=1\n11=1\n13=1\n1=9\n14=-3\n";
    Amp by(state), amp(state);
    play(by.inst, 0, 8);
    play(amp.inst, 0, 8);
    const uint32_t on = 8 * BLOCK + 77, off = 30 * BLOCK + 5;
    th::InputEvents evOn, evOff;
    evOn.addParam(P_BYPASS, 1.0, 77);
    evOff.addParam(P_BYPASS, 0.0, 5);
    Played b = play(by.inst, 8 * BLOCK, 22, 2, &evOn);
    const Played b2 = play(by.inst, 30 * BLOCK, 30, 2, &evOff);
    Played a = play(amp.inst, 8 * BLOCK, 52);
    for (int c = 0; c < 2; ++c) b.out[c].insert(b.out[c].end(), b2.out[c].begin(), b2.out[c].end());
    for (int c = 0; c < 2; ++c) b.in[c].insert(b.in[c].end(), b2.in[c].begin(), b2.in[c].end());

    const double step = 1.0 / (q729::DryMix::BYPASS_FADE_S * FS);
    const size_t fade = size_t(std::ceil(1.0 / step));
    double x = 0.0, worstFade = 0.0, worstBoth = 0.0;
    for (size_t i = 0; i < b.out[0].size(); ++i) {
        const uint64_t frame = 8 * BLOCK + i;
        if (frame >= on && frame < off) x = std::min(1.0, x + step);
        if (frame >= off) x = std::max(0.0, x - step);
        for (int c = 0; c < 2; ++c) {
            const double wet = a.out[c][i], dry = b.in[c][i];
            const double want = wet + (dry - wet) * x;
            ASSERT_NEAR(b.out[c][i], want, 1e-6) << "channel " << c << " frame " << frame;
            if (x == 1.0) {
                ASSERT_EQ(b.out[c][i], b.in[c][i]) << "bypassed: the input itself";
            }
            if (x == 0.0 && frame >= off) {
                ASSERT_EQ(b.out[c][i], a.out[c][i]) << "back: the running amp";
            }
            if (i == 0) continue;
            // No click: inside a fade no step is larger than the larger step of the two
            // signals faded between plus one fade step of their difference.
            const double d = std::fabs(double(b.out[c][i]) - b.out[c][i - 1]);
            const double own = std::max(std::fabs(wet - a.out[c][i - 1]), std::fabs(dry - b.in[c][i - 1]));
            const double allowed = own + step * std::fabs(dry - wet) + 1e-6;
            const bool fading = (frame >= on && frame < on + fade) || (frame >= off && frame < off + fade);
            if (fading) worstFade = std::max(worstFade, d / allowed);
            worstBoth = std::max(worstBoth, own);
        }
    }
    EXPECT_LE(worstFade, 1.0);
    EXPECT_GT(worstBoth, 0.0);
}

// A state written before the blend and the bypass existed holds keys 0-15 only: it loads to
// 100 % and not bypassed, whatever the instance held, and plays like a fresh instance that
// loaded it.
TEST(BlendBypass, OldStateLoadsToAllAmpAndTheSameSound) {
    const std::string old = "0=1\n1=8\n2=4\n3=6\n4=7\n5=1\n6=0\n7=-2\n8=0\n9=3\n10=1\n11=1\n12=700\n13=1\n"
                            "14=-4\n15=1\n999=0\n";
    Amp before("16=20\n17=1\n15=1\n");
    play(before.inst, 0, 4);
    ASSERT_TRUE(before.inst.loadState(old));
    EXPECT_EQ(before.inst.value(P_BLEND), 100.0);
    EXPECT_EQ(before.inst.value(P_BYPASS), 0.0);
    const std::string saved = before.inst.saveState();
    EXPECT_NE(saved.find("\n16=100\n17=0\n18=0\n19=0\n20=20\n21=20000\n999=0\n"), std::string::npos) << saved;

    before.inst.reset(); // both start from cleared engines
    Amp fresh(old);
    const Played a = play(before.inst, 0, 30), b = play(fresh.inst, 0, 30);
    // The fresh instance decomposed its preamp at activation, the other one a few control
    // steps after the load: the modal and the direct form agree to rounding.
    for (int ch = 0; ch < 2; ++ch) {
        ASSERT_EQ(a.out[ch].size(), b.out[ch].size());
        double gap = 0.0;
        for (size_t i = 0; i < a.out[ch].size(); ++i)
            gap = std::max(gap, std::fabs(double(a.out[ch][i]) - double(b.out[ch][i])));
        EXPECT_LT(gap, 1e-6) << "channel " << ch;
    }
}

// With the level-true structure (key 997, every new instance and preset) the clean part joins
// after the output level at the DI's own level: 0 % is the input itself whatever the Output
// level, and between the ends the amp as the output level sets it and the plain input add
// linearly, so a preset that plays at the DI's loudness blends two parts of that loudness.
TEST(BlendBypass, LevelTrueBlendMixesTheDIAtItsOwnLevel) {
    for (const char* state : {"997=1\n16=0\n15=1\n", "997=1\n16=0\n15=0\n11=1\n13=1\n1=10\n14=17\n"}) {
        SCOPED_TRACE(state);
        Amp amp(state);
        const Played p = play(amp.inst, 0, 20);
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < p.out[c].size(); ++i)
                ASSERT_NEAR(p.out[c][i], p.in[c][i], 1e-6) << "channel " << c << " frame " << i;
    }
    const std::string state = "997=1\n15=1\n1=8\n14=9\n";
    Amp half(state + "16=50\n"), amp(state);
    const Played h = play(half.inst, 0, 20), a = play(amp.inst, 0, 20);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < h.out[c].size(); ++i)
            ASSERT_NEAR(h.out[c][i], 0.5 * a.out[c][i] + 0.5 * h.in[c][i], 1e-6) << "frame " << i;
}

// An older project (no key 997) playing half DI moves to the level-true structure when a
// factory preset loads: its clean part glides from the older scale (DI gain times the output
// level) to the plain input instead of jumping, and lands there.
TEST(BlendBypass, APresetLoadedIntoAnOlderBlendGlidesTheCleanPart) {
    Amp amp("16=0\n15=1\n14=6\n");
    const Played before = play(amp.inst, 0, 8);
    const double g = std::pow(10.0, 6.0 / 20.0);
    ASSERT_NEAR(before.out[0].back(), K * g * before.in[0].back(), 1e-6);
    const auto* pl = amp.inst.ext<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
    ASSERT_NE(pl, nullptr);
    ASSERT_TRUE(pl->from_location(amp.inst.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "pick-rock"));
    // The preset sets 100 %; the host puts the blend back at 0 % with the same block, so only
    // the clean part's gain is heard.
    th::InputEvents toDi;
    toDi.addParam(P_BLEND, 0.0);
    const Played after = play(amp.inst, 8 * BLOCK, 40, 2, &toDi);
    // The clean part's gain, sample by sample, never steps by more than its 20 ms glide allows.
    const double glide = 1.0 - std::exp(-1.0 / (0.02 * FS));
    double k = K * g;
    size_t last = 0;
    for (size_t i = 0; i < after.out[0].size(); ++i) {
        if (std::fabs(after.in[0][i]) < 0.05) continue; // the gain is not measurable there
        const double seen = after.out[0][i] / after.in[0][i];
        EXPECT_LE(seen, k + 1e-4) << "frame " << i;
        EXPECT_GE(seen, 1.0 - 1e-4) << "frame " << i;
        EXPECT_LE(k - seen, (K * g - 1.0) * glide * double(i + 1 - last) + 1e-4) << "frame " << i;
        k = seen;
        last = i + 1;
    }
    EXPECT_NEAR(after.out[0].back(), after.in[0].back(), 1e-4); // ten of its time constants in
}

} // namespace
