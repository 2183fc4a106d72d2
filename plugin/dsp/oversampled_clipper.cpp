// Design and processing of the oversampled clipper.
#include "plugin/dsp/oversampled_clipper.h"

#include <algorithm>
#include <cmath>

#include "plugin/dsp/power_amp.h"

namespace q729 {

OversampledClipper::OversampledClipper() noexcept {
    // 1x -> 2x: passband to 0.2 of the base rate untouched, images above 0.8 of it 73 dB down
    // (a bass amp's signal has little above that; what images remain are filtered again on
    // the way down unless they clip).
    up1_.setup(0.15);
    // 2x -> 4x and back: only the bands near the base rate's multiples matter (60 dB).
    up2_.setup(0.125);
    down2_.setup(0.125);
    // 2x -> 1x: everything from half the base rate on is 58 dB down before it can fold.
    down1_.design(0.25, 58.0);
    // The averaging at 4x scales a base-rate frequency w by cos(w/8); (1 - a/z)/(1 - a)
    // scales the power by 1 + 2a·(1 - cos w)/(1 - a)². Matched exactly at w0 = 1.4 (9.8 kHz at
    // 44.1 kHz), it stays within 0.01 dB of the inverse below.
    const double w0 = 1.4, c8 = std::cos(w0 / 8.0);
    const double k = (1.0 / (c8 * c8) - 1.0) / (2.0 * (1.0 - std::cos(w0))); // a/(1 - a)²
    shelf_ = ((2.0 * k + 1.0) - std::sqrt((2.0 * k + 1.0) * (2.0 * k + 1.0) - 4.0 * k * k)) / (2.0 * k);
    shelfGain_ = 1.0 / (1.0 - shelf_);
}

void OversampledClipper::reset() noexcept {
    up1_.reset();
    up2_.reset();
    down2_.reset();
    down1_.reset();
    prevV_ = prevF_ = shelfX_ = 0.0;
}

void OversampledClipper::scale(double ratio) noexcept {
    const HbPair k{ratio, ratio};
    for (HbPair& w : up1_.w) w *= k;
    up2_.w[0] *= k;
    down2_.w[0] *= k;
    down2_.last *= ratio;
    for (auto& s : down1_.s) {
        s.z1 *= ratio;
        s.z2 *= ratio;
    }
    shelfX_ *= ratio;
    prevV_ *= ratio;
    prevF_ = clip42Integral(prevV_);
}

namespace {

// Mean of clip42 over the straight line from p (antiderivative pf) to v; pf becomes v's.
[[gnu::noinline]] double averageBeyondKnee(double v, double p, double& pf) noexcept {
    const double f = clip42Integral(v);
    const double before = pf;
    pf = f;
    const double d = v - p;
    // Where the two inputs nearly coincide the difference quotient loses its digits (the
    // antiderivative grows as 42·|v|); the curve at the midpoint is then the same mean to far
    // better than float precision.
    if (std::fabs(d) < 1e-4 + 1e-7 * std::fabs(v)) return clip42(0.5 * (v + p));
    return (f - before) / d;
}

// Mean of clip42 over the straight line from p to v, one sample at a time.
inline double average(double v, double& p, double& pf) noexcept {
    const double prev = p;
    p = v;
    if (std::fabs(v) <= 38.0 && std::fabs(prev) <= 38.0) {
        pf = 0.5 * v * v;
        return 0.5 * (v + prev);
    }
    return averageBeyondKnee(v, prev, pf);
}

constexpr double FLAT = 38.0 + 4.0 * 18.0; // where the curve's tanh has saturated

// The four 4x samples of one base sample replaced by the mean of the curve from each one's
// predecessor (pv, antiderivative pf) to it. Two stretches need no antiderivative: all below
// the knee, and all where the curve is flat at ±42 V to double precision (38 + 4·tanh(18)
// rounds to 42).
[[gnu::always_inline]] inline void average4(double* x, double& pv, double& pf) noexcept {
    const double lo = std::min(std::min(std::min(x[0], x[1]), std::min(x[2], x[3])), pv);
    const double hi = std::max(std::max(std::max(x[0], x[1]), std::max(x[2], x[3])), pv);
    if (lo >= -38.0 && hi <= 38.0) {   // the mean of the two ends, exactly
        const double x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
        x[0] = 0.5 * (x0 + pv);
        x[1] = 0.5 * (x1 + x0);
        x[2] = 0.5 * (x2 + x1);
        x[3] = 0.5 * (x3 + x2);
        pv = x3;
        pf = 0.5 * x3 * x3;
    } else if (lo >= FLAT || hi <= -FLAT) {
        pv = x[3];
        pf = clip42Integral(pv);
        x[0] = x[1] = x[2] = x[3] = lo > 0.0 ? 42.0 : -42.0;
    } else {
        for (int k = 0; k < 4; ++k) x[k] = average(x[k], pv, pf);
    }
}

// Beyond a gigavolt the curve is 42 V to the last digit; bounding the drive keeps the
// antiderivative finite. NaN passes (the engine resets on it).
[[gnu::always_inline]] inline double bounded(double e) noexcept {
    return std::fabs(e) > 1e9 ? std::copysign(1e9, e) : e;
}

// Vectors wider than the baseline's registers only ever pass between inlined functions of
// this file, so the calling convention the compiler warns about never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

template <class V>
[[gnu::always_inline]] inline V section(V x, V a, V& w) noexcept {
    const V v = x - a * w;             // the recursion: one multiply-add
    const V y = a * v + w;
    w = v;
    return y;
}

typedef double Quad __attribute__((vector_size(32)));

// The low-pass on two channels at once, one per lane.
struct PairLowpass {
    HbPair b0[3], c1[3], c2[3], a1[3], a2[3], z1[3], z2[3];

    PairLowpass(const Cheby2Lowpass6& l, const Cheby2Lowpass6& r) noexcept {
        for (int k = 0; k < 3; ++k) {
            b0[k] = HbPair{l.s[k].b0, l.s[k].b0};
            c1[k] = HbPair{l.s[k].c1, l.s[k].c1};
            c2[k] = HbPair{l.s[k].c2, l.s[k].c2};
            a1[k] = HbPair{l.s[k].a1, l.s[k].a1};
            a2[k] = HbPair{l.s[k].a2, l.s[k].a2};
            z1[k] = HbPair{l.s[k].z1, r.s[k].z1};
            z2[k] = HbPair{l.s[k].z2, r.s[k].z2};
        }
    }
    void store(Cheby2Lowpass6& l, Cheby2Lowpass6& r) const noexcept {
        for (int k = 0; k < 3; ++k) {
            l.s[k].z1 = z1[k][0];
            r.s[k].z1 = z1[k][1];
            l.s[k].z2 = z2[k][0];
            r.s[k].z2 = z2[k][1];
        }
    }
    [[gnu::always_inline]] HbPair step(HbPair x) noexcept {
        HbPair y = x;
        for (int k = 0; k < 3; ++k) {
            const HbPair in = y, z = z1[k];
            y = b0[k] * in + z;
            z1[k] = (c1[k] * in + z2[k]) - a1[k] * z;
            z2[k] = c2[k] * in - a2[k] * z;
        }
        return y;
    }
};

} // namespace

// The whole state lives in named locals for the loop, so the recursions run in registers
// rather than through memory. Multi-versioned at load time like the engine's other loops.
__attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
void OversampledClipper::runLoop(double* buf, int n) noexcept {
    const HbPair u0 = up1_.a[0], m = up2_.a[0], d = down2_.a[0];
    Cheby2Lowpass6 lp = down1_;
    HbPair wu0 = up1_.w[0], wm = up2_.w[0], wd = down2_.w[0];
    double lastD = down2_.last;
    double pv = prevV_, pf = prevF_, sx = shelfX_;
    const double shelf = shelf_, gain = shelfGain_;
    for (int i = 0; i < n; ++i) {
        const double e = bounded(buf[i]);
        // 1x -> 2x -> 4x
        const HbPair h = section(HbPair{e, e}, u0, wu0);
        const HbPair p = section(HbPair{h[0], h[0]}, m, wm);
        const HbPair q = section(HbPair{h[1], h[1]}, m, wm);
        double x[4] = {p[0], p[1], q[0], q[1]};
        average4(x, pv, pf);
        // 4x -> 2x -> 1x
        const HbPair r0 = section(HbPair{x[0], lastD}, d, wd);
        const HbPair r1 = section(HbPair{x[2], x[1]}, d, wd);
        lastD = x[3];
        lp.step(0.5 * (r0[0] + r0[1]));          // the 2x sample that is dropped
        const double y = lp.step(0.5 * (r1[0] + r1[1]));
        // Undo the averaging's droop (a half-sample at four times the rate).
        buf[i] = (y - shelf * sx) * gain;
        sx = y;
    }
    up1_.w[0] = wu0;
    up2_.w[0] = wm;
    down2_.w[0] = wd;
    down2_.last = lastD;
    down1_ = lp;
    prevV_ = pv;
    prevF_ = pf;
    shelfX_ = sx;
}

// run() for two clippers of one design, their filters stepping together in wider vectors
// (lanes: left branch 0, left branch 1, right branch 0, right branch 1). In three passes over
// a stretch: up to 4x, the curve's means, back down. Each recursion then runs in a loop of
// its own with few values live, and a stretch that stays below the knee (the usual case)
// takes its means four at a time with no test per sample.
__attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
void OversampledClipper::runPairLoop(OversampledClipper& l, double* bufL, OversampledClipper& r, double* bufR,
                                     int n) noexcept {
    constexpr int CHUNK = 128;
    alignas(64) Quad xl4[CHUNK], xr4[CHUNK]; // the 4x samples of each base sample
#define Q729_BOTH(a, b) Quad{(a)[0], (a)[1], (b)[0], (b)[1]}
    const Quad u0 = Q729_BOTH(l.up1_.a[0], l.up1_.a[0]);
    const Quad m = Q729_BOTH(l.up2_.a[0], l.up2_.a[0]), d = Q729_BOTH(l.down2_.a[0], l.down2_.a[0]);
    Quad wu0 = Q729_BOTH(l.up1_.w[0], r.up1_.w[0]);
    Quad wm = Q729_BOTH(l.up2_.w[0], r.up2_.w[0]), wd = Q729_BOTH(l.down2_.w[0], r.down2_.w[0]);
#undef Q729_BOTH
    PairLowpass lp(l.down1_, r.down1_);
    double lastL = l.down2_.last, lastR = r.down2_.last;
    double pvL = l.prevV_, pfL = l.prevF_, pvR = r.prevV_, pfR = r.prevF_;
    HbPair sx{l.shelfX_, r.shelfX_};
    const double shelf = l.shelf_, gain = l.shelfGain_;
    for (int at = 0; at < n; at += CHUNK) {
        const int len = std::min(CHUNK, n - at);
        double* const outL = bufL + at;
        double* const outR = bufR + at;
        // 1x -> 2x -> 4x. The squares of every 4x sample against 38² (a NaN fails the test).
        typedef long long Mask __attribute__((vector_size(32)));
        Mask below = (Mask{} == 0);
        for (int i = 0; i < len; ++i) {
            const double eL = bounded(outL[i]), eR = bounded(outR[i]);
            const Quad h = section(Quad{eL, eL, eR, eR}, u0, wu0);
            const Quad p = section(Quad{h[0], h[0], h[2], h[2]}, m, wm);
            const Quad q = section(Quad{h[1], h[1], h[3], h[3]}, m, wm);
            const Quad xl = __builtin_shufflevector(p, q, 0, 1, 4, 5), xr = __builtin_shufflevector(p, q, 2, 3, 6, 7);
            xl4[i] = xl;
            xr4[i] = xr;
            below &= (xl * xl <= 38.0 * 38.0) & (xr * xr <= 38.0 * 38.0);
        }
        // The means of the curve between neighbouring 4x samples.
        if ((below[0] & below[1] & below[2] & below[3]) != 0 && pvL * pvL <= 38.0 * 38.0 &&
            pvR * pvR <= 38.0 * 38.0) {
            // All below the knee: the mean of the two ends, exactly.
            Quad prevL = Quad{0.0, 0.0, 0.0, pvL}, prevR = Quad{0.0, 0.0, 0.0, pvR};
            for (int i = 0; i < len; ++i) {
                const Quad xl = xl4[i], xr = xr4[i];
                xl4[i] = 0.5 * (xl + __builtin_shufflevector(prevL, xl, 3, 4, 5, 6));
                xr4[i] = 0.5 * (xr + __builtin_shufflevector(prevR, xr, 3, 4, 5, 6));
                prevL = xl;
                prevR = xr;
            }
            pvL = prevL[3];
            pvR = prevR[3];
            pfL = 0.5 * pvL * pvL;
            pfR = 0.5 * pvR * pvR;
        } else {
            for (int i = 0; i < len; ++i) {
                double vl[4] = {xl4[i][0], xl4[i][1], xl4[i][2], xl4[i][3]};
                double vr[4] = {xr4[i][0], xr4[i][1], xr4[i][2], xr4[i][3]};
                average4(vl, pvL, pfL);
                average4(vr, pvR, pfR);
                xl4[i] = Quad{vl[0], vl[1], vl[2], vl[3]};
                xr4[i] = Quad{vr[0], vr[1], vr[2], vr[3]};
            }
        }
        // 4x -> 2x -> 1x, then the shelf.
        for (int i = 0; i < len; ++i) {
            const Quad xl = xl4[i], xr = xr4[i];
            const Quad r0 = section(Quad{xl[0], lastL, xr[0], lastR}, d, wd);
            const Quad r1 = section(Quad{xl[2], xl[1], xr[2], xr[1]}, d, wd);
            lastL = xl[3];
            lastR = xr[3];
            lp.step(0.5 * HbPair{r0[0] + r0[1], r0[2] + r0[3]});
            const HbPair y = lp.step(0.5 * HbPair{r1[0] + r1[1], r1[2] + r1[3]});
            const HbPair out = (y - shelf * sx) * gain;
            sx = y;
            outL[i] = out[0];
            outR[i] = out[1];
        }
    }
    l.up1_.w[0] = HbPair{wu0[0], wu0[1]};
    r.up1_.w[0] = HbPair{wu0[2], wu0[3]};
    l.up2_.w[0] = HbPair{wm[0], wm[1]};
    r.up2_.w[0] = HbPair{wm[2], wm[3]};
    l.down2_.w[0] = HbPair{wd[0], wd[1]};
    r.down2_.w[0] = HbPair{wd[2], wd[3]};
    l.down2_.last = lastL;
    r.down2_.last = lastR;
    lp.store(l.down1_, r.down1_);
    l.prevV_ = pvL;
    l.prevF_ = pfL;
    r.prevV_ = pvR;
    r.prevF_ = pfR;
    l.shelfX_ = sx[0];
    r.shelfX_ = sx[1];
}

// The entry points come after the multi-versioned bodies: clang takes a function as
// multi-versioned only if no call to it came first.
void OversampledClipper::run(double* buf, int n) noexcept { runLoop(buf, n); }

void OversampledClipper::runPair(OversampledClipper& l, double* bufL, OversampledClipper& r, double* bufR,
                                 int n) noexcept {
    runPairLoop(l, bufL, r, bufR, n);
}

double OversampledClipper::step(double e) noexcept {
    runLoop(&e, 1);
    return e;
}

} // namespace q729
