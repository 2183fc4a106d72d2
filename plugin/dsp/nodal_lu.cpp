// Sparse-aware dense LU. A nodal matrix has a handful of entries per row even after
// fill-in, so the factorisation and the solves visit only the entries that may be
// non-zero, found from bit masks of the structure.
#include "plugin/dsp/nodal_lu.h"

#include <algorithm>
#include <cmath>

namespace aor {

namespace {

// Bits above position j.
inline uint64_t above(int j) noexcept { return j >= 63 ? 0 : ~uint64_t{0} << (j + 1); }

template <class F>
inline void forBits(uint64_t bits, F f) {
    while (bits) {
        f(__builtin_ctzll(bits));
        bits &= bits - 1;
    }
}

// Bits below position j.
inline uint64_t belowBit(int j) noexcept { return (uint64_t{1} << j) - 1; }

// The solves run whenever a control moves (every 256 samples per engine), so they are
// multi-versioned like the runner's product. Each row of X is built in an accumulator
// and stored once; a fixed width keeps the accumulator in registers. 0 means the width
// given at run time. `rowMask` null: visit every entry.
template <int FIXED_W>
[[gnu::always_inline]] inline void solveRows(const double* __restrict M, int S, const int* __restrict piv,
                                             const uint64_t* rowMask, double* __restrict X, int runW) {
    const int W = FIXED_W ? FIXED_W : runW;
    constexpr int ACC = FIXED_W ? FIXED_W : 8;
    for (int j = 0; j < S; ++j)
        if (piv[j] != j) std::swap_ranges(X + j * W, X + j * W + W, X + piv[j] * W);
    // One row of X, `chunk` columns from `w0`, minus Σ f(k)·X[k] over the given entries.
    auto combine = [&](int row, int w0, int chunk, const double* mrow, uint64_t bits, int from, int to,
                       double scale) {
        double acc[ACC];
        double* x = X + row * W + w0;
        for (int w = 0; w < chunk; ++w) acc[w] = x[w];
        auto term = [&](int k) {
            const double f = mrow[k];
            if (f == 0.0) return;
            const double* xk = X + k * W + w0;
            for (int w = 0; w < chunk; ++w) acc[w] -= f * xk[w];
        };
        if (rowMask) forBits(bits, term);
        else for (int k = from; k < to; ++k) term(k);
        for (int w = 0; w < chunk; ++w) x[w] = acc[w] * scale;
    };
    const int chunk = FIXED_W ? FIXED_W : 8;
    for (int r = 1; r < S; ++r) { // unit lower triangle
        const uint64_t bits = rowMask ? rowMask[r] & belowBit(r) : 0;
        if (rowMask && !bits) continue;
        for (int w0 = 0; w0 < W; w0 += chunk) combine(r, w0, chunk, M + r * S, bits, 0, r, 1.0);
    }
    for (int j = S - 1; j >= 0; --j) { // upper triangle
        const uint64_t bits = rowMask ? rowMask[j] & above(j) : 0;
        const double inv = 1.0 / M[j * S + j];
        for (int w0 = 0; w0 < W; w0 += chunk) combine(j, w0, chunk, M + j * S, bits, j + 1, S, inv);
    }
}

__attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
void solveAll(const double* M, int S, const int* piv, const uint64_t* rowMask, double* X, int W) {
    if (W == 40) solveRows<40>(M, S, piv, rowMask, X, W);
    else solveRows<0>(M, S, piv, rowMask, X, W);
}

} // namespace

void NodalLu::reset(int size) {
    S_ = size;
    M_.assign(static_cast<size_t>(size) * size, 0.0);
    piv_.resize(size);
    work_.resize(static_cast<size_t>(size) * 2);
    rowMask_.assign(masked() ? size : 0, 0);
    colMask_.assign(masked() ? size : 0, 0);
}

void NodalLu::factor() noexcept {
    if (masked()) factorMasked();
    else factorDense();
}

void NodalLu::factorMasked() noexcept {
    double* M = M_.data();
    const int S = S_;
    uint64_t* rowM = rowMask_.data();
    uint64_t* colM = colMask_.data();
    for (int j = 0; j < S; ++j) {
        const uint64_t below = above(j);
        int p = j;
        double best = std::fabs(M[j * S + j]);
        forBits(colM[j] & below, [&](int r) { // ascending rows: the first wins a tie
            const double v = std::fabs(M[r * S + j]);
            if (v > best) { best = v; p = r; }
        });
        piv_[j] = p;
        if (p != j) {
            std::swap_ranges(M + j * S, M + j * S + S, M + p * S);
            // Columns where exactly one of the two rows has an entry swap those two bits.
            const uint64_t flip = (uint64_t{1} << j) | (uint64_t{1} << p);
            forBits(rowM[j] ^ rowM[p], [&](int k) { colM[k] ^= flip; });
            std::swap(rowM[j], rowM[p]);
        }
        if (j == S - 1) break;
        const double* rowJ = M + j * S;
        const uint64_t cols = rowM[j] & below;
        forBits(colM[j] & below, [&](int r) {
            double* rowR = M + r * S;
            if (rowR[j] == 0.0) return;
            const double l = rowR[j] / rowJ[j];
            if (l == 0.0) return;
            rowR[j] = l;
            forBits(cols, [&](int k) { rowR[k] -= l * rowJ[k]; });
            const uint64_t fill = cols & ~rowM[r];
            rowM[r] |= fill;
            forBits(fill, [&](int k) { colM[k] |= uint64_t{1} << r; });
        });
    }
}

void NodalLu::factorDense() noexcept {
    double* M = M_.data();
    const int S = S_;
    int* cols = work_.data();
    for (int j = 0; j < S; ++j) {
        int p = j;
        double best = std::fabs(M[j * S + j]);
        for (int r = j + 1; r < S; ++r) {
            const double v = std::fabs(M[r * S + j]);
            if (v > best) { best = v; p = r; }
        }
        piv_[j] = p;
        if (p != j) std::swap_ranges(M + j * S, M + j * S + S, M + p * S);
        if (j == S - 1) break;
        const double* rowJ = M + j * S;
        int nc = 0;
        for (int k = j + 1; k < S; ++k) {
            cols[nc] = k;
            nc += rowJ[k] != 0.0;
        }
        for (int r = j + 1; r < S; ++r) {
            double* rowR = M + r * S;
            if (rowR[j] == 0.0) continue;
            const double l = rowR[j] / rowJ[j];
            if (l == 0.0) continue;
            rowR[j] = l;
            for (int c = 0; c < nc; ++c) rowR[cols[c]] -= l * rowJ[cols[c]];
        }
    }
}

void NodalLu::solve(double* X, int W) const noexcept {
    solveAll(M_.data(), S_, piv_.data(), masked() ? rowMask_.data() : nullptr, X, W);
}

} // namespace aor
