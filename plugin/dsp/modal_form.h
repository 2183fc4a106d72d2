// A still state-space system in real modal (block-diagonal) coordinates, and the solver that
// finds them. The runner uses it while the controls do not move: n independent first- and
// second-order recursions cost O(n) per sample instead of the dense O(n²) product.
#pragma once

#include <memory>

#include "plugin/dsp/aligned_buf.h"

namespace aor {

struct RunEqs;

/// The update s ← Φ·s + Γ·u, y = C·s + D·u (Φ = diag(G)·A − I, Γ = G∘B) seen through s = T·z,
/// z = W·s, with TΦW block diagonal: real poles as single modes, complex pairs as 2 × 2 blocks.
/// Each group of modes is padded with inert zeros to a multiple of 4 so it runs on full vectors.
struct ModalEqs {
    int n = 0;                         // states
    int nr = 0, np = 0;                // real modes, complex pairs
    int nrPad = 0, npPad = 0;          // the same, padded to a multiple of 4
    // Real modes: z ← lam·z + g·u, output c·z.
    AlignedBuf lam, g, c;              // nrPad each
    // Pairs (x, w): x ← p11·x + p12·w + g1·u, w ← p21·x + p22·w + g2·u, output c1·x + c2·w.
    AlignedBuf p11, p12, p21, p22, g1, g2, c1, c2; // npPad each
    double D = 0.0;
    bool unitInput = false;            // every g and g1 is 1 and every g2 is 0
    // Transforms, row-major n × n. Modal vector order: real modes, then pair first parts,
    // then pair second parts, each group padded (the state layout of the modal loop).
    AlignedBuf T;                      // n × zLen: s = T·z
    AlignedBuf W;                      // zLen × n: z = W·s
    int zLen = 0;                      // nrPad + 2·npPad

    /// Sizes every buffer for n states. Allocates only when a buffer must grow.
    void size(int states);
    /// Copies another decomposition. Allocates only when a buffer must grow.
    void copyFrom(const ModalEqs& o);
    /// Bytewise equality of the coefficients that drive the modal run (not the transforms).
    bool sameRun(const ModalEqs& o) const noexcept;
};

/// Finds real modal coordinates with Eigen (Hessenberg-QR real Schur form, then eigenvectors),
/// on fixed-size storage: decompose() allocates nothing.
class ModalSolver {
public:
    /// Largest state count it handles; larger systems stay on the dense path.
    static constexpr int MAX_N = 32;
    /// Largest accepted condition number (1-norm) of the eigenvector matrix, taken on states
    /// scaled to capacitor voltages with columns scaled to unit peak. Past it (defective or
    /// nearly repeated poles) the rounding of the modal coordinates can reach the output.
    static constexpr double MAX_COND = 1e7;

    ModalSolver();
    ~ModalSolver();
    ModalSolver(const ModalSolver&) = delete;
    ModalSolver& operator=(const ModalSolver&) = delete;

    /// Decomposes `eqs` into `out` (sized beforehand with out.size(eqs.n)). Returns false,
    /// leaving `out` unusable, when n is 0 or above MAX_N, a coefficient is not finite, the
    /// iteration fails or the eigenvector matrix is too ill-conditioned. No allocation.
    bool decompose(const RunEqs& eqs, ModalEqs& out) noexcept;

    /// Condition number of the last decomposition: 0 before any, infinite when it failed
    /// before the eigenvectors.
    double lastCond() const noexcept { return cond_; }

private:
    struct Work;
    std::unique_ptr<Work> w_;
    double cond_ = 0.0;
};

} // namespace aor
