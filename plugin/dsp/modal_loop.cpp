// Modal recursions on 4-wide vectors: real modes z ← λ·z + g·u, pairs through their 2 × 2
// blocks, the output summed from the state before the update. Two channels step together so
// that each coefficient vector is loaded once for both.
#include "plugin/dsp/modal_loop.h"

#include <cstring>

#include "plugin/dsp/vec4.h"

namespace aor {

// Calls to the by-value vector helpers (vec4.h) are inlined; their vector ABI never shows.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

using namespace aor::vec;

constexpr int CHUNK = 64;              // samples per pass over the modes

// Modes are independent, so the loop runs mode group by mode group over a stretch of
// samples: each group's state and coefficients stay in registers for the whole stretch and
// the outputs gather in per-sample vector sums `acc` (CH rows of CHUNK vectors).
template <int CH, int G, bool UNIT>
[[gnu::always_inline]] inline void realPass(const ModalEqs& m, int i0, double* const* zs, double* const* zp,
                                            const double* const* xs, int len, bool last,
                                            v4d (*acc)[CHUNK]) noexcept {
    v4d lam[G], g[G], c[G], z[CH][G];
#pragma GCC unroll 4
    for (int k = 0; k < G; ++k) {
        lam[k] = load4(m.lam.data() + i0 + 4 * k);
        g[k] = load4(m.g.data() + i0 + 4 * k);
        c[k] = load4(m.c.data() + i0 + 4 * k);
#pragma GCC unroll 2
        for (int ch = 0; ch < CH; ++ch) z[ch][k] = load4(zs[ch] + i0 + 4 * k);
    }
    for (int t = 0; t < len; ++t) {
        if (last && t == len - 1) // the state before the last sample, for the capacitor voltages
#pragma GCC unroll 2
            for (int ch = 0; ch < CH; ++ch)
#pragma GCC unroll 4
                for (int k = 0; k < G; ++k) store4(zp[ch] + i0 + 4 * k, z[ch][k]);
#pragma GCC unroll 2
        for (int ch = 0; ch < CH; ++ch) {
            const v4d u = splat(xs[ch][t]);
            v4d a = acc[ch][t];
#pragma GCC unroll 4
            for (int k = 0; k < G; ++k) {
                a += c[k] * z[ch][k];
                z[ch][k] = lam[k] * z[ch][k] + (UNIT ? u : g[k] * u);
            }
            acc[ch][t] = a;
        }
    }
#pragma GCC unroll 2
    for (int ch = 0; ch < CH; ++ch)
#pragma GCC unroll 4
        for (int k = 0; k < G; ++k) store4(zs[ch] + i0 + 4 * k, z[ch][k]);
}

template <int CH, bool UNIT>
[[gnu::always_inline]] inline void pairPass(const ModalEqs& m, int i0, double* const* zs, double* const* zp,
                                            const double* const* xs, int len, bool last,
                                            v4d (*acc)[CHUNK]) noexcept {
    const int w0 = m.nrPad + i0, w1 = m.nrPad + m.npPad + i0;
    const v4d a = load4(m.p11.data() + i0), b = load4(m.p12.data() + i0);
    const v4d e = load4(m.p21.data() + i0), f = load4(m.p22.data() + i0);
    const v4d g1 = load4(m.g1.data() + i0), g2 = load4(m.g2.data() + i0);
    const v4d c1 = load4(m.c1.data() + i0), c2 = load4(m.c2.data() + i0);
    v4d x[CH], w[CH];
#pragma GCC unroll 2
    for (int ch = 0; ch < CH; ++ch) {
        x[ch] = load4(zs[ch] + w0);
        w[ch] = load4(zs[ch] + w1);
    }
    for (int t = 0; t < len; ++t) {
        if (last && t == len - 1)
#pragma GCC unroll 2
            for (int ch = 0; ch < CH; ++ch) {
                store4(zp[ch] + w0, x[ch]);
                store4(zp[ch] + w1, w[ch]);
            }
#pragma GCC unroll 2
        for (int ch = 0; ch < CH; ++ch) {
            const v4d u = splat(xs[ch][t]);
            acc[ch][t] += c1 * x[ch] + c2 * w[ch];
            const v4d nx = a * x[ch] + b * w[ch] + (UNIT ? u : g1 * u);
            w[ch] = UNIT ? e * x[ch] + f * w[ch] : e * x[ch] + f * w[ch] + g2 * u;
            x[ch] = nx;
        }
    }
#pragma GCC unroll 2
    for (int ch = 0; ch < CH; ++ch) {
        store4(zs[ch] + w0, x[ch]);
        store4(zs[ch] + w1, w[ch]);
    }
}

template <int CH, bool UNIT>
[[gnu::always_inline]] inline void runLanes(const ModalEqs& m, ModalLane* L, int count) noexcept {
    alignas(64) v4d acc[CH][CHUNK];
    double* zs[CH];
    double* zp[CH];
    for (int ch = 0; ch < CH; ++ch) {
        zs[ch] = L[ch].z;
        zp[ch] = L[ch].zPrev;
    }
    for (int off = 0; off < count; off += CHUNK) {
        const int len = count - off < CHUNK ? count - off : CHUNK;
        const bool last = off + len == count;
        const double* xs[CH];
        for (int ch = 0; ch < CH; ++ch) {
            xs[ch] = L[ch].x + off;
            for (int t = 0; t < len; ++t) acc[ch][t] = v4d{};
        }
        int i = 0;
        for (; i + 8 <= m.nrPad; i += 8) realPass<CH, 2, UNIT>(m, i, zs, zp, xs, len, last, acc);
        for (; i < m.nrPad; i += 4) realPass<CH, 1, UNIT>(m, i, zs, zp, xs, len, last, acc);
        for (i = 0; i < m.npPad; i += 4) pairPass<CH, UNIT>(m, i, zs, zp, xs, len, last, acc);
        // Outputs last: y may be the input array.
        for (int ch = 0; ch < CH; ++ch) {
            double* y = L[ch].y + off;
            for (int t = 0; t < len; ++t) y[t] = hsum(acc[ch][t]) + m.D * xs[ch][t];
        }
    }
}

// Multi-versioned at load time: baseline x86-64, AVX2+FMA, and AVX-512.
__attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
void runAny(const ModalEqs& m, ModalLane* lanes, int count, int channels) noexcept {
    if (m.unitInput) {
        if (channels == 2) runLanes<2, true>(m, lanes, count);
        else runLanes<1, true>(m, lanes, count);
    } else {
        if (channels == 2) runLanes<2, false>(m, lanes, count);
        else runLanes<1, false>(m, lanes, count);
    }
}

} // namespace

void modalRun(const ModalEqs& m, ModalLane* lanes, int count, int channels) noexcept {
    if (count > 0) runAny(m, lanes, count, channels);
}

} // namespace aor
