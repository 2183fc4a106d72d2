// The runner's state update, cross-fade rules and the bilinear transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "plugin/dsp/bilinear.h"
#include "plugin/dsp/lin_runner.h"

namespace {

// y = D·u plus one capacitor state, enough to observe which equations are used.
aor::LinSys oneState(double a, double b, double g, double c, double d) {
    // With n = 1 each matrix is a single number, and a step gives y = d·u + c·s, then s = g·(a·s +
    // b·u) - s.
    aor::LinSys s;
    s.n = 1;
    s.A = {a};
    s.B = {b};
    s.G = {g};
    s.C = {c};
    s.D = d;
    return s;
}

aor::LinSys direct(double d) {
    aor::LinSys s;
    s.D = d;
    return s;
}

// Reference step from the textbook equations, on plain vectors.
struct RefRunner {
    aor::LinSys sys;
    std::vector<double> s;
    double step(double u) {
        const int n = sys.n;
        std::vector<double> vc(n);
        double y = sys.D * u;
        for (int i = 0; i < n; ++i) {
            vc[i] = sys.B[i] * u;
            for (int j = 0; j < n; ++j) vc[i] += sys.A[i * n + j] * s[j];
            // The output uses the states from before this step; s is written only in the second
            // loop, so the rows of A all see the same old values.
            y += sys.C[i] * s[i];
        }
        for (int i = 0; i < n; ++i) s[i] = sys.G[i] * vc[i] - s[i];
        return y;
    }
};

aor::LinSys randomSys(int n, unsigned seed) {
    unsigned x = seed;
    // Unsigned arithmetic wraps, so a seed gives the same sequence on each run. The shift leaves
    // 24 bits, which scale to the range -0.5 up to but not including 0.5.
    auto rnd = [&] { x = x * 1664525u + 1013904223u; return (x >> 8) / double(1u << 24) - 0.5; };
    aor::LinSys s;
    s.n = n;
    // Elements of A stay within ±0.025, while G below lies between 0.5 and 1.5.
    for (int i = 0; i < n * n; ++i) s.A.push_back(0.05 * rnd());
    for (int i = 0; i < n; ++i) {
        s.B.push_back(rnd());
        s.G.push_back(1.0 + rnd());
        s.C.push_back(rnd());
    }
    s.D = rnd();
    return s;
}

} // namespace

TEST(Runner, MatchesTextbookStepForSeveralSizes) {
    // Odd and even sizes, with 32 and 33 side by side, so a step that handles states in groups
    // would also meet leftovers.
    for (int n : {1, 3, 8, 13, 32, 33}) {
        SCOPED_TRACE(n);
        const aor::LinSys sys = randomSys(n, 7u + n);
        aor::LinRunner r;
        r.set(sys, 1.0, true);
        RefRunner ref{sys, std::vector<double>(n)};
        for (int t = 0; t < 64; ++t) {
            const double u = std::sin(0.1 * t);
            const double want = ref.step(u);
            // The tolerance is absolute for small outputs and relative once the expected value
            // exceeds 1.
            ASSERT_NEAR(r.step(u), want, 1e-12 * std::max(1.0, std::fabs(want))) << t;
        }
    }
}

// The textbook fade: vc = pos·(A·s + B·u) + (1-pos)·(AOld·s + BOld·u), one shared state.
struct RefFade {
    aor::LinSys now, old;
    std::vector<double> s;
    double pos = 0.0;
    double step(double u) {
        const int n = now.n;
        std::vector<double> vc(n);
        const double q = 1.0 - pos;
        double y = (pos * now.D + q * old.D) * u;
        for (int i = 0; i < n; ++i) {
            // e is the new system's capacitor voltage and f the old one's, both computed from the
            // one shared state.
            double e = now.B[i] * u, f = old.B[i] * u;
            for (int j = 0; j < n; ++j) {
                e += now.A[i * n + j] * s[j];
                f += old.A[i * n + j] * s[j];
            }
            vc[i] = pos * e + q * f;
            y += (pos * now.C[i] + q * old.C[i]) * s[i];
        }
        // Only the new G is used, it is not blended; the test below keeps G equal in both systems.
        for (int i = 0; i < n; ++i) s[i] = now.G[i] * vc[i] - s[i];
        // The position moves after the output is formed, so the first step is purely the old
        // system. 1/256 is exact in binary, so 256 additions land on 1.0 exactly.
        pos = std::min(1.0, pos + 1.0 / 256.0);
        return y;
    }
};

TEST(Runner, FadeMatchesTextbookForLowAndFullRankChanges) {
    // expectRank is what fadeRank() must report for the change in A; -1 is expected when the
    // change has full rank.
    struct Case { const char* name; int rank; int n; int expectRank; } cases[] = {
        {"one element moved (rank 1)", 1, 32, 1},
        {"a pot moved (rank 2)", 2, 32, 2},
        {"several controls (rank 6)", 6, 32, 6},
        {"everything changed", 32, 32, -1},
        {"odd size, rank 2", 2, 13, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const aor::LinSys old = randomSys(c.n, 5u + c.rank);
        aor::LinSys now = old;
        const aor::LinSys p = randomSys(c.n, 99u + c.rank);
        // Term r is the outer product of rows 7r and 7r+3 of p.A, modulo n. As 7 shares no factor
        // with 32 or 13, the rows do not repeat within either factor: for n = 32 the first factor
        // takes rows 0, 7, 14, 21, 28, 3. An added element is at most 0.02·0.025² = 1.25e-5, so
        // the rank has to be found from very small differences.
        for (int r = 0; r < c.rank; ++r) // add rank-1 terms p_r·p_{r+1}ᵀ scaled down
            for (int i = 0; i < c.n; ++i)
                for (int j = 0; j < c.n; ++j)
                    now.A[i * c.n + j] += 0.02 * p.A[(r * 7 % c.n) * c.n + i] * p.A[((r * 7 + 3) % c.n) * c.n + j];
        // B, C and D change as well, yet the expected rank counts only the change in A.
        now.B[0] += 0.1;
        now.C[1] -= 0.2;
        now.D += 0.3;
        aor::LinRunner run;
        run.set(old, 1.0, false);
        for (int t = 0; t < 40; ++t) run.step(std::sin(0.2 * t)); // some state on the old system
        // Needed before s is read, so that the reference starts from the runner's current state.
        run.syncState();
        RefFade ref{now, old, std::vector<double>(run.s.data(), run.s.data() + c.n)};
        run.set(now, 1.0, true);
        EXPECT_EQ(run.fadeRank(), c.expectRank);
        // 256 steps cover the fade, and the remaining 44 check the new system on its own.
        for (int t = 0; t < 300; ++t) {
            const double u = std::cos(0.05 * t);
            const double want = ref.step(u);
            ASSERT_NEAR(run.step(u), want, 1e-11 * std::max(1.0, std::fabs(want))) << t;
        }
    }
}

TEST(Runner, FirstSetNeverFades) {
    aor::LinRunner r;
    r.set(oneState(0.1, 1, 1, 1, 0), 1.0, true);
    EXPECT_FALSE(r.fading);
    EXPECT_EQ(r.pos, 1.0);
    EXPECT_EQ(r.n, 1);
}

TEST(Runner, FadeTakesExactly256StepsAtAnyRate) {
    // Direct terms only, so the output shows the fade position: y = pos·2 + (1-pos)·1.
    aor::LinRunner r;
    r.set(oneState(0, 0, 0, 0, 1.0), 1.0, true);
    // Only this second call can start a fade, since the first has no earlier system to fade from.
    r.set(oneState(0, 0, 0, 0, 2.0), 1.0, true);
    ASSERT_TRUE(r.fading);
    for (int t = 0; t < 256; ++t) ASSERT_NEAR(r.step(1.0), 1.0 + t / 256.0, 1e-12) << t;
    EXPECT_EQ(r.step(1.0), 2.0);     // the 257th sample: the new system alone
}

TEST(Runner, FadeInterpolatesTheDivisor) {
    aor::LinRunner r;
    r.set(direct(1.0), 1.0, true);
    aor::LinRunner q;                // n = 0 systems still advance the fade position
    q.set(oneState(0, 0, 0, 0, 1.0), 2.0, true);
    q.set(oneState(0, 0, 0, 0, 1.0), 4.0, true);
    EXPECT_EQ(q.step(1.0), 0.5);     // pos 0: old divisor
    // One step later the divisor is 2 + (4 - 2)/256 = 2.0078125. Blending the two quotients 0.5
    // and 0.25 instead would give a different value.
    EXPECT_NEAR(q.step(1.0), 1.0 / (2.0 + 2.0 / 256.0), 1e-15);
}

TEST(Runner, ChangedStateCountZeroesStatesAndDoesNotFade) {
    aor::LinRunner r;
    r.set(oneState(0.5, 1, 1, 1, 0), 1.0, true);
    for (int t = 0; t < 10; ++t) r.step(1.0);
    // Going from one state to two leaves no matching old state to carry over or to blend with.
    aor::LinSys two = randomSys(2, 3);
    r.set(two, 1.0, true);
    EXPECT_FALSE(r.fading);
    EXPECT_EQ(r.s[0], 0.0);
    EXPECT_EQ(r.s[1], 0.0);
    EXPECT_EQ(r.vc[0], 0.0);
}

TEST(Runner, WithoutCrossfadeTheNewSystemStartsFromTheOldState) {
    aor::LinRunner r;
    r.set(oneState(0.5, 1, 1, 1, 0), 1.0, true);
    for (int t = 0; t < 5; ++t) r.step(1.0);
    r.syncState();
    const double s0 = r.s[0];
    ASSERT_NE(s0, 0.0);
    r.set(oneState(0.5, 1, 1, 3.0, 0), 1.0, false);
    EXPECT_FALSE(r.fading);
    // Five steps of s = 1 - 0.5·s from zero give 1, 0.5, 0.75, 0.625, 0.6875. With zero input only
    // C·s remains, so the output is 3·0.6875 = 2.0625.
    EXPECT_DOUBLE_EQ(r.step(0.0), 3.0 * s0);
}

TEST(Runner, ResetClearsStateAndFade) {
    aor::LinRunner r;
    r.set(oneState(0.5, 1, 1, 1, 0), 1.0, true);
    r.step(1.0);
    // The state count is unchanged, so this starts a fade and reset() has both a fade and a
    // nonzero state to clear.
    r.set(oneState(0.4, 1, 1, 1, 0), 1.0, true);
    r.reset();
    EXPECT_FALSE(r.fading);
    EXPECT_EQ(r.pos, 1.0);
    EXPECT_EQ(r.s[0], 0.0);
    EXPECT_EQ(r.step(0.0), 0.0);
}

TEST(Bilinear, FirstOrderLowPassMatchesClosedForm) {
    const double fs = 48000.0, tau = 1e-3;
    const double num[2] = {1.0, 0.0}, den[2] = {1.0, tau};
    double b[2], a[2];
    aor::bilinear(num, den, 1, fs, b, a);
    // Coefficients run in ascending powers of s, so this is 1/(1 + tau·s). Putting s = 2fs·(1 -
    // z⁻¹)/(1 + z⁻¹) gives (1 + z⁻¹)/((1 + k) + (1 - k)·z⁻¹). Here k = 96, so both b are 1/97 and
    // a[1] is -95/97 after scaling a[0] to 1.
    const double k = 2.0 * fs * tau;
    EXPECT_DOUBLE_EQ(b[0], 1.0 / (1.0 + k));
    EXPECT_DOUBLE_EQ(b[1], 1.0 / (1.0 + k));
    EXPECT_DOUBLE_EQ(a[0], 1.0);
    EXPECT_DOUBLE_EQ(a[1], (1.0 - k) / (1.0 + k));
}

TEST(Bilinear, FourthOrderMatchesAnalogResponseAtWarpedFrequency) {
    // H(s) = s^4 / (s^4 + ...) evaluated at s = jΩ with Ω = 2fs·tan(ω/2) must equal H(z) on
    // the unit circle at ω.
    const double num[5] = {0, 0, 0, 0, 2.1942611091199713e-10};
    const double den[5] = {1.0, 0.01414194401701212, 8.165862157705583e-05, 1.485283094480904e-07,
                           2.1942611091199713e-10};
    const double fs = 44100.0;
    double b[5], a[5];
    aor::bilinear(num, den, 4, fs, b, a);
    for (double hz : {20.0, 50.0, 200.0, 5000.0}) {
        const double w = 2.0 * M_PI * hz / fs;
        const std::complex<double> z1 = std::polar(1.0, -w);
        std::complex<double> nz = 0, dz = 0, zk = 1;
        // b[k] and a[k] belong to z⁻ᵏ, so zk starts at 1 and gains one factor z⁻¹ per round.
        for (int k = 0; k <= 4; ++k, zk *= z1) {
            nz += b[k] * zk;
            dz += a[k] * zk;
        }
        // The warp matters most at the top: 5000 Hz corresponds to an analog frequency of about
        // 5223 Hz, while 20 Hz hardly moves.
        const std::complex<double> s(0.0, 2.0 * fs * std::tan(w / 2.0));
        std::complex<double> ns = 0, ds = 0, sk = 1;
        for (int k = 0; k <= 4; ++k, sk *= s) {
            ns += num[k] * sk;
            ds += den[k] * sk;
        }
        EXPECT_NEAR(std::abs(nz / dz - ns / ds), 0.0, 1e-6) << hz; // poles near z = 1 cost digits
    }
}
