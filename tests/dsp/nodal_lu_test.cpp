// The sparse-aware LU against plain Gaussian elimination, for sizes on both sides of the
// 64-node limit of its structure masks, with zero diagonals that force row swaps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plugin/dsp/nodal_lu.h"

namespace {

// Kept as a plain full array so that the reference solver and the LU under test start from the
// same entries.
struct Sparse {
    int S;
    std::vector<double> M; // row-major

    explicit Sparse(int s, unsigned seed) : S(s), M(static_cast<size_t>(s) * s, 0.0) {
        unsigned x = seed;
        // The unsigned product wraps modulo 2^32, and the upper 24 bits give a value in [0, 1), so
        // an index drawn as rnd() * S stays below S.
        auto rnd = [&] { x = x * 1664525u + 1013904223u; return (x >> 8) / double(1u << 24); };
        for (int r = 0; r < S; ++r) {
            if (r % 3 != 0) M[r * S + r] = 1.0 + rnd(); // every third diagonal is zero
            for (int k = 0; k < 3; ++k) {
                const int c = static_cast<int>(rnd() * S);
                // Mirrored positions get separate draws: the pattern of nonzeros is symmetric, the
                // values are not. Repeated positions add up.
                M[r * S + c] += rnd() - 0.5;
                M[c * S + r] += rnd() - 0.5;
            }
        }
    }
};

// Gaussian elimination with partial pivoting on a copy: the reference.
std::vector<double> solveRef(const Sparse& a, std::vector<double> b) {
    std::vector<double> M = a.M;
    const int S = a.S;
    for (int j = 0; j < S; ++j) {
        int p = j;
        for (int r = j + 1; r < S; ++r)
            if (std::fabs(M[r * S + j]) > std::fabs(M[p * S + j])) p = r;
        for (int c = 0; c < S; ++c) std::swap(M[j * S + c], M[p * S + c]);
        std::swap(b[j], b[p]);
        for (int r = j + 1; r < S; ++r) {
            // The factor is taken before the inner loop, whose first pass overwrites M[r * S + j].
            const double l = M[r * S + j] / M[j * S + j];
            for (int c = j; c < S; ++c) M[r * S + c] -= l * M[j * S + c];
            b[r] -= l * b[j];
        }
    }
    std::vector<double> x(S);
    // Runs from the last row up, because row j needs each x[c] with c > j.
    for (int j = S - 1; j >= 0; --j) {
        double s = b[j];
        for (int c = j + 1; c < S; ++c) s -= M[j * S + c] * x[c];
        x[j] = s / M[j * S + j];
    }
    return x;
}

} // namespace

TEST(NodalLu, SolvesLikeGaussianEliminationOnBothSidesOfTheMaskLimit) {
    for (int S : {5, 49, 64, 65, 90}) {
        for (int W : {8, 40}) {
            SCOPED_TRACE(testing::Message() << "S " << S << " W " << W);
            const Sparse a(S, 11u * S + W);
            aor::NodalLu lu;
            lu.reset(S + 3); // a larger matrix first: reset must clear it completely
            // Row S + 2 does not exist in the S-sized system that follows, so this entry must
            // leave no trace there.
            lu.add(S + 2, 0, 5.0);
            lu.reset(S);
            // Only nonzero entries are added, so the solver sees the real sparsity.
            for (int r = 0; r < S; ++r)
                for (int c = 0; c < S; ++c)
                    if (a.M[r * S + c] != 0.0) lu.add(r, c, a.M[r * S + c]);
            lu.factor();
            std::vector<double> X(static_cast<size_t>(S) * W);
            // X holds W right-hand sides, one per column. solve() overwrites them with the
            // solutions, hence the copy in B.
            for (int r = 0; r < S; ++r)
                for (int w = 0; w < W; ++w) X[r * W + w] = std::sin(0.37 * r + 1.3 * w);
            const std::vector<double> B = X;
            lu.solve(X.data(), W);
            // Every seventh column is compared: 0 and 7 for W = 8, up to 35 for W = 40.
            for (int w = 0; w < W; w += 7) {
                std::vector<double> b(S);
                for (int r = 0; r < S; ++r) b[r] = B[r * W + w];
                const std::vector<double> want = solveRef(a, b);
                for (int r = 0; r < S; ++r)
                    ASSERT_NEAR(X[r * W + w], want[r], 1e-9 * (1.0 + std::fabs(want[r]))) << r << "," << w;
            }
        }
    }
}
