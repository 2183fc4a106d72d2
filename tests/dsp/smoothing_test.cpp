// Control changes never click: the largest sample-to-sample jump while a control moves on
// a steady sine stays within what the sine itself produces at the settings passed through,
// also where the preamp leaves its still (modal) form and where it returns to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "plugin/dsp/hcore.h"

namespace {

constexpr double FS = 48000.0;
constexpr double HZ = 110.0;
constexpr double AMP = 0.05;
constexpr int BLOCK = 64;

q729::HSetting lerp(const q729::HSetting& a, const q729::HSetting& b, double t) {
    q729::HSetting s = t < 1.0 ? a : b;
    s.treble = a.treble + (b.treble - a.treble) * t;
    s.bass = a.bass + (b.bass - a.bass) * t;
    s.middle = a.middle + (b.middle - a.middle) * t;
    s.volume = a.volume + (b.volume - a.volume) * t;
    for (int k = 0; k < 5; ++k) s.eq[k] = a.eq[k] + (b.eq[k] - a.eq[k]) * t;
    s.level = a.level + (b.level - a.level) * t;
    s.inGain = a.inGain + (b.inGain - a.inGain) * t;
    return s;
}

// Drives the engine with the sine from sample `t0` on, `count` samples, retargeting before
// every block to `at(time)`; returns the largest |y[i] - y[i-1]| and keeps `last`.
template <class At>
double run(q729::HCore& core, long& t, long count, At at, float& last, bool measure) {
    double jump = 0.0;
    float buf[BLOCK];
    for (long done = 0; done < count; done += BLOCK) {
        core.setTarget(q729::STANDARD_PARTS, at(static_cast<double>(done) / count));
        for (int i = 0; i < BLOCK; ++i, ++t)
            buf[i] = static_cast<float>(AMP * std::sin(2.0 * M_PI * HZ * t / FS));
        core.block(buf, BLOCK);
        for (int i = 0; i < BLOCK; ++i) {
            if (measure) jump = std::max(jump, static_cast<double>(std::fabs(buf[i] - last)));
            last = buf[i];
        }
    }
    return jump;
}

// Largest jump of the settled output at a fixed setting.
double steadyJump(const q729::HSetting& s) {
    q729::HCore core(FS);
    core.setTarget(q729::STANDARD_PARTS, s);
    long t = 0;
    float last = 0.0f;
    run(core, t, 24000, [&](double) { return s; }, last, false);
    return run(core, t, 9600, [&](double) { return s; }, last, true);
}

struct Move {
    const char* name;
    void (*from)(q729::HSetting&);
    void (*to)(q729::HSetting&);
};

const Move MOVES[] = {
    {"treble", [](q729::HSetting& s) { s.treble = 0.0; }, [](q729::HSetting& s) { s.treble = 1.0; }},
    {"bass", [](q729::HSetting& s) { s.bass = 0.0; }, [](q729::HSetting& s) { s.bass = 1.0; }},
    {"middle", [](q729::HSetting& s) { s.middle = 1.0; }, [](q729::HSetting& s) { s.middle = 0.0; }},
    {"volume", [](q729::HSetting& s) { s.volume = 0.001; }, [](q729::HSetting& s) { s.volume = 1.0; }},
    {"eq 60", [](q729::HSetting& s) { s.eq[0] = 1.0; }, [](q729::HSetting& s) { s.eq[0] = 0.0; }},
    {"eq 150", [](q729::HSetting& s) { s.eq[1] = 0.0; }, [](q729::HSetting& s) { s.eq[1] = 1.0; }},
    {"eq 320", [](q729::HSetting& s) { s.eq[2] = 1.0; }, [](q729::HSetting& s) { s.eq[2] = 0.0; }},
    {"eq 640", [](q729::HSetting& s) { s.eq[3] = 0.0; }, [](q729::HSetting& s) { s.eq[3] = 1.0; }},
    {"eq 1250", [](q729::HSetting& s) { s.eq[4] = 1.0; }, [](q729::HSetting& s) { s.eq[4] = 0.0; }},
    {"input jack", [](q729::HSetting& s) { s.inGain = 1.0; }, [](q729::HSetting& s) { s.inGain = 0.2445320496623083; }},
    {"power amp", [](q729::HSetting& s) { s.powerAmp = false; }, [](q729::HSetting& s) { s.powerAmp = true; }},
    {"speaker", [](q729::HSetting& s) { s.speaker = false; }, [](q729::HSetting& s) { s.speaker = true; }},
    {"level, power amp on", [](q729::HSetting& s) { s.powerAmp = true; s.level = 0.01; },
     [](q729::HSetting& s) { s.powerAmp = true; s.level = 0.5; }},
};

} // namespace

TEST(Smoothing, NoControlMoveProducesAStep) {
    q729::HSetting base;
    base.treble = base.bass = base.middle = base.volume = 0.15;
    for (const Move& m : MOVES) {
        SCOPED_TRACE(m.name);
        q729::HSetting a = base, b = base;
        m.from(a);
        m.to(b);
        double bound = 0.0;          // the sine's own jumps along the way
        for (int g = 0; g <= 10; ++g) bound = std::max(bound, steadyJump(lerp(a, b, g / 10.0)));
        ASSERT_GT(bound, 0.0);

        for (bool instant : {false, true}) {
            SCOPED_TRACE(instant ? "jump at once" : "swept over 0.5 s");
            q729::HCore core(FS);
            core.setTarget(q729::STANDARD_PARTS, a);
            long t = 0;
            float last = 0.0f;
            run(core, t, 24000, [&](double) { return a; }, last, false);
            // The measured stretch leaves the still (modal) preamp and comes back to it.
            ASSERT_TRUE(core.runner.modalActive());
            double jump = instant
                ? run(core, t, 24000, [&](double) { return b; }, last, true)
                : run(core, t, 24000, [&](double x) { return lerp(a, b, x); }, last, true);
            // Long enough for the glide to settle and the preamp to return to modal form.
            jump = std::max(jump, run(core, t, 14400, [&](double) { return b; }, last, true));
            EXPECT_TRUE(core.runner.modalActive());
            EXPECT_LT(jump, 1.1 * bound);
        }
    }
}
