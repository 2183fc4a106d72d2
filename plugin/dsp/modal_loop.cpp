// Modal recursions on 4-wide vectors: real modes z ← λ·z + g·u, pairs through their 2 × 2
// blocks, the output summed from the state before the update. Two channels step together so
// that each coefficient vector is loaded once for both.
#include "plugin/dsp/modal_loop.h"

#include <cstring>

namespace aor {

// The vector helpers below are always inlined; their by-value vector ABI never shows.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

using v4d = double __attribute__((vector_size(32)));

inline v4d load4(const double* p) noexcept {
    v4d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store4(double* p, v4d v) noexcept { std::memcpy(p, &v, sizeof v); }
inline double hsum(v4d v) noexcept { return (v[0] + v[2]) + (v[1] + v[3]); }

template <int CH>
[[gnu::always_inline]] inline void sample(const ModalEqs& m, double* const* z, const double* u,
                                          double* y) noexcept {
    v4d acc[CH] = {};
    v4d uv[CH];
    for (int c = 0; c < CH; ++c) uv[c] = v4d{} + u[c];
    for (int i = 0; i < m.nrPad; i += 4) {
        const v4d lam = load4(m.lam.data() + i), g = load4(m.g.data() + i), cc = load4(m.c.data() + i);
        for (int c = 0; c < CH; ++c) {
            const v4d zi = load4(z[c] + i);
            acc[c] += cc * zi;
            store4(z[c] + i, lam * zi + g * uv[c]);
        }
    }
    const int w0 = m.nrPad, w1 = m.nrPad + m.npPad;
    for (int i = 0; i < m.npPad; i += 4) {
        const v4d a = load4(m.p11.data() + i), b = load4(m.p12.data() + i);
        const v4d e = load4(m.p21.data() + i), f = load4(m.p22.data() + i);
        const v4d g1 = load4(m.g1.data() + i), g2 = load4(m.g2.data() + i);
        const v4d c1 = load4(m.c1.data() + i), c2 = load4(m.c2.data() + i);
        for (int c = 0; c < CH; ++c) {
            const v4d xv = load4(z[c] + w0 + i), wv = load4(z[c] + w1 + i);
            acc[c] += c1 * xv + c2 * wv;
            store4(z[c] + w0 + i, a * xv + b * wv + g1 * uv[c]);
            store4(z[c] + w1 + i, e * xv + f * wv + g2 * uv[c]);
        }
    }
    for (int c = 0; c < CH; ++c) y[c] = hsum(acc[c]) + m.D * u[c];
}

template <int CH>
[[gnu::always_inline]] inline void runLanes(const ModalEqs& m, ModalLane* lanes, int count) noexcept {
    double* z[CH];
    for (int c = 0; c < CH; ++c) z[c] = lanes[c].z;
    double u[CH], y[CH];
    for (int t = 0; t < count; ++t) {
        if (t == count - 1) // keep the state before the last sample for the capacitor voltages
            for (int c = 0; c < CH; ++c) std::memcpy(lanes[c].zPrev, z[c], sizeof(double) * m.zLen);
        for (int c = 0; c < CH; ++c) u[c] = lanes[c].x[t];
        sample<CH>(m, z, u, y);
        for (int c = 0; c < CH; ++c) lanes[c].y[t] = y[c];
    }
}

// Multi-versioned at load time: baseline x86-64, AVX2+FMA, and AVX-512.
__attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
void runAny(const ModalEqs& m, ModalLane* lanes, int count, int channels) noexcept {
    if (channels == 2) runLanes<2>(m, lanes, count);
    else runLanes<1>(m, lanes, count);
}

} // namespace

void modalRun(const ModalEqs& m, ModalLane* lanes, int count, int channels) noexcept {
    if (count > 0) runAny(m, lanes, count, channels);
}

} // namespace aor
