// The still preamp in modal form against the dense product: accuracy over a minute of
// playing at every checked setting, continuity across the switches between the two paths,
// the dense fallback for systems that do not decompose well, and two channels run together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "crosscheck_settings.h"
#include "plugin/dsp/amp_circuit.h"
#include "plugin/dsp/hcore.h"
#include "plugin/dsp/lin_runner.h"

namespace {

constexpr double FS = 48000.0;

// A looping bass line (E1, G1, A1, D2) with plucked envelopes; peaks near full scale.
double riff(long i) {
    static constexpr double NOTES[4] = {41.2, 49.0, 55.0, 73.4};
    const double t = i / FS;
    const int k = static_cast<int>(t / 0.25) % 4;
    const double env = 0.2 + 0.8 * std::exp(-std::fmod(t, 0.25) * 8.0);
    const double w = 2.0 * M_PI * NOTES[k] * t;
    return 0.8 * env * (std::sin(w) + 0.25 * std::sin(2.0 * w));
}

// Runs `count` samples from sample `t` through both runners in engine-sized stretches and
// returns the largest output difference.
double runBoth(aor::LinRunner& modal, aor::LinRunner& dense, long& t, long count) {
    double worst = 0.0;
    std::vector<double> x(256), ym(256), yd(256);
    for (long done = 0; done < count;) {
        const int len = static_cast<int>(std::min<long>(256, count - done));
        for (int i = 0; i < len; ++i) x[i] = riff(t + i);
        modal.run(x.data(), ym.data(), len);
        dense.run(x.data(), yd.data(), len);
        for (int i = 0; i < len; ++i) worst = std::max(worst, std::fabs(ym[i] - yd[i]));
        t += len;
        done += len;
    }
    return worst;
}

// Largest difference of the physical states (capacitor currents and voltages), relative to
// their own size.
double stateGap(aor::LinRunner& modal, const aor::LinRunner& dense) {
    modal.syncState();
    double gap = 0.0, size = 1e-300;
    for (int i = 0; i < dense.n; ++i) {
        gap = std::max({gap, std::fabs(modal.s[i] - dense.s[i]), std::fabs(modal.vc[i] - dense.vc[i])});
        size = std::max({size, std::fabs(dense.s[i]), std::fabs(dense.vc[i])});
    }
    return gap / size;
}

aor::LinSys fromPhi(int n, const std::vector<double>& phi) {
    // G = 1, so Φ = A - I.
    aor::LinSys s;
    s.n = n;
    s.A = phi;
    for (int i = 0; i < n; ++i) {
        s.A[i * n + i] += 1.0;
        s.B.push_back(1.0 - 0.3 * i);
        s.G.push_back(1.0);
        s.C.push_back(0.5 + 0.2 * i);
    }
    s.D = 0.1;
    return s;
}

} // namespace

TEST(ModalForm, EqualsTheDenseRunnerOverAMinuteOfBassRiffAtEverySetting) {
    for (const q729test::SettingCase& c : q729test::crossCheckSettings()) {
        SCOPED_TRACE(c.name);
        const aor::LinSys sys = q729::buildH(q729::STANDARD_PARTS, c.s, FS);
        aor::LinRunner modal, dense;
        dense.allowModal = false;
        modal.set(sys, 1.0, false);
        dense.set(sys, 1.0, false);
        long t = 0;
        double worst = runBoth(modal, dense, t, 256);
        ASSERT_TRUE(modal.modalActive()) << "condition " << modal.modalCond();
        worst = std::max(worst, runBoth(modal, dense, t, 60 * static_cast<long>(FS) - 256));
        EXPECT_LT(worst, 1e-9);      // of full scale, per sample
    }
}

TEST(ModalForm, SwitchesBetweenPathsKeepOutputAndStatesOfTheDenseRunner) {
    q729::HSetting a = q729test::panelWith([](q729::HSetting&) {});
    q729::HSetting b = a;
    b.volume = 0.4;
    b.bass = 0.7;
    b.eq[1] = 0.1;
    const aor::LinSys sysA = q729::buildH(q729::STANDARD_PARTS, a, FS);
    const aor::LinSys sysB = q729::buildH(q729::STANDARD_PARTS, b, FS);
    aor::LinRunner modal, dense;
    dense.allowModal = false;
    long t = 0;
    auto both = [&](const aor::LinSys& sys, bool crossfade) {
        modal.set(sys, 1.0, crossfade);
        dense.set(sys, 1.0, crossfade);
        EXPECT_FALSE(modal.modalActive());
    };
    both(sysA, false);
    EXPECT_LT(runBoth(modal, dense, t, 24000), 1e-9);
    EXPECT_TRUE(modal.modalActive());
    EXPECT_LT(stateGap(modal, dense), 1e-9);

    both(sysB, true);                // a control moved: dense fade, then modal again
    EXPECT_LT(runBoth(modal, dense, t, 200), 1e-9);
    EXPECT_FALSE(modal.modalActive());
    EXPECT_LT(runBoth(modal, dense, t, 24000), 1e-9);
    EXPECT_TRUE(modal.modalActive());

    both(sysA, false);               // new system at once (new parts), from the modal state
    EXPECT_LT(runBoth(modal, dense, t, 24000), 1e-9);
    EXPECT_TRUE(modal.modalActive());

    modal.reset();
    dense.reset();
    EXPECT_LT(runBoth(modal, dense, t, 4800), 1e-9);
    EXPECT_LT(stateGap(modal, dense), 1e-9);
}

TEST(ModalForm, SystemsThatDoNotDecomposeWellStayOnTheDenseProduct) {
    struct Case {
        const char* name;
        aor::LinSys sys;
        bool modal;
    };
    aor::LinSys big;                 // past the solver's size
    big.n = 33;
    for (int i = 0; i < 33 * 33; ++i) big.A.push_back(i % 34 == 0 ? 1.5 : 0.001 * (i % 7));
    big.B.assign(33, 1.0);
    big.G.assign(33, 1.0);
    big.C.assign(33, 0.1);
    const Case cases[] = {
        {"defective: a 2 x 2 Jordan block", fromPhi(2, {0.9, 1.0, 0.0, 0.9}), false},
        {"defective: a 3 x 3 Jordan block beside a decay",
         fromPhi(4, {0.8, 1, 0, 0, 0, 0.8, 1, 0, 0, 0, 0.8, 0, 0, 0, 0, 0.3}), false},
        {"poles 2e-8 apart", fromPhi(2, {0.9, 1.0, 1e-16, 0.9}), false},
        {"more states than the solver takes", big, false},
        {"a resonance and a decay", fromPhi(3, {0.9, 0.3, 0.0, -0.3, 0.9, 0.0, 0.1, 0.0, 0.5}), true},
        {"poles 2e-3 apart", fromPhi(2, {0.9, 1.0, 1e-6, 0.9}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        aor::LinRunner modal, dense;
        dense.allowModal = false;
        modal.set(c.sys, 1.0, false);
        dense.set(c.sys, 1.0, false);
        double worst = 0.0, size = 0.0;
        for (int t = 0; t < 400; ++t) {
            const double u = std::sin(0.07 * t) + (t == 0 ? 1.0 : 0.0);
            const double want = dense.step(u);
            worst = std::max(worst, std::fabs(modal.step(u) - want));
            size = std::max(size, std::fabs(want));
        }
        EXPECT_EQ(modal.modalActive(), c.modal) << "condition " << modal.modalCond();
        if (!c.modal && c.sys.n <= aor::ModalSolver::MAX_N) {
            EXPECT_GT(modal.modalCond(), aor::ModalSolver::MAX_COND);
        }
        EXPECT_LT(worst, 1e-12 * std::max(1.0, size));
    }
}

TEST(ModalForm, TwoChannelsTogetherEqualTwoEnginesRunApart) {
    // Stereo blocks with a control move, a few mono blocks (the channels' control steps fall
    // apart) and a non-finite output in one channel only.
    q729::HSetting s = q729test::panelWith([](q729::HSetting&) {});
    s.powerAmp = s.speaker = true;
    q729::HCore a(FS), b(FS), refA(FS), refB(FS);
    for (q729::HCore* c : {&a, &b, &refA, &refB}) c->setTarget(q729::STANDARD_PARTS, s);
    std::vector<float> l(64), r(64), rl(64), rr(64);
    long t = 0;
    int together = 0;
    auto blocks = [&](int count, bool stereo) {
        for (int k = 0; k < count; ++k, t += 64) {
            for (int i = 0; i < 64; ++i) {
                l[i] = rl[i] = static_cast<float>(riff(t + i));
                r[i] = rr[i] = static_cast<float>(0.7 * riff(t + i + 1000));
            }
            if (stereo) {
                q729::HCore::blockPair(a, l.data(), b, r.data(), 64);
                refB.block(rr.data(), 64);
                together += a.runner.pairsWith(b.runner);
            } else {
                a.block(l.data(), 64);
            }
            refA.block(rl.data(), 64);
            // Up to rounding: the joint loop may fuse multiply-adds differently.
            for (int i = 0; i < 64; ++i) {
                ASSERT_NEAR(l[i], rl[i], 1e-6f) << t + i;
                if (stereo) {
                    ASSERT_NEAR(r[i], rr[i], 1e-6f) << t + i;
                }
            }
        }
    };
    blocks(200, true);
    s.volume = 0.5;
    s.eq[3] = 0.9;
    for (q729::HCore* c : {&a, &b, &refA, &refB}) c->setTarget(q729::STANDARD_PARTS, s);
    blocks(300, true);
    blocks(3, false);
    blocks(300, true);
    EXPECT_NE(a.ctlCount, b.ctlCount);
    EXPECT_EQ(a.ctlCount, refA.ctlCount);
    EXPECT_EQ(b.ctlCount, refB.ctlCount);
    b.levelNow = refB.levelNow = NAN; // a non-finite output in the second channel only
    blocks(1, true);
    EXPECT_EQ(b.levelNow, -1.0);     // the second channel was cleared, the first went on
    EXPECT_NE(a.levelNow, -1.0);
    blocks(100, true);
    EXPECT_EQ(b.ctlCount, refB.ctlCount);
    EXPECT_GT(together, 400);
}
