// Real modal form of a runner system by Eigen's eigen-solver, on fixed-size storage.
#include "plugin/dsp/modal_form.h"

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>

#include <cmath>
#include <cstring>

#include "plugin/dsp/lin_runner.h"

namespace aor {

namespace {

constexpr int MAXN = ModalSolver::MAX_N;
using Mat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor, MAXN, MAXN>;
using Vec = Eigen::Matrix<double, Eigen::Dynamic, 1, Eigen::ColMajor, MAXN, 1>;

int pad4(int k) { return (k + 3) & ~3; }

bool sameBuf(const AlignedBuf& a, const AlignedBuf& b, int count) {
    return std::memcmp(a.data(), b.data(), sizeof(double) * static_cast<size_t>(count)) == 0;
}

void copyBuf(AlignedBuf& to, const AlignedBuf& from, size_t count) {
    to.assignZeros(count);
    if (count) std::memcpy(to.data(), from.data(), sizeof(double) * count);
}

} // namespace

// The per-mode coefficient arrays, real modes then pairs, for sizing, copying and comparing.
constexpr AlignedBuf ModalEqs::*REAL_COEFFS[] = {&ModalEqs::lam, &ModalEqs::g, &ModalEqs::c};
constexpr AlignedBuf ModalEqs::*PAIR_COEFFS[] = {&ModalEqs::p11, &ModalEqs::p12, &ModalEqs::p21, &ModalEqs::p22,
                                                 &ModalEqs::g1,  &ModalEqs::g2,  &ModalEqs::c1,  &ModalEqs::c2};

void ModalEqs::size(int states) {
    n = states;
    const int m = pad4(states);        // room for any split into real modes and pairs
    for (AlignedBuf ModalEqs::*b : REAL_COEFFS) (this->*b).assignZeros(m);
    for (AlignedBuf ModalEqs::*b : PAIR_COEFFS) (this->*b).assignZeros(m);
    // zLen ≤ nrPad + 2·npPad ≤ n + 3 + 2·3
    T.assignZeros(static_cast<size_t>(states) * (states + 9));
    W.assignZeros(static_cast<size_t>(states + 9) * states);
}

void ModalEqs::copyFrom(const ModalEqs& o) {
    n = o.n;
    nr = o.nr;
    np = o.np;
    nrPad = o.nrPad;
    npPad = o.npPad;
    zLen = o.zLen;
    D = o.D;
    unitInput = o.unitInput;
    for (AlignedBuf ModalEqs::*b : REAL_COEFFS) copyBuf(this->*b, o.*b, (o.*b).size());
    for (AlignedBuf ModalEqs::*b : PAIR_COEFFS) copyBuf(this->*b, o.*b, (o.*b).size());
    copyBuf(T, o.T, o.T.size());
    copyBuf(W, o.W, o.W.size());
}

bool ModalEqs::sameRun(const ModalEqs& o) const noexcept {
    if (n != o.n || nr != o.nr || np != o.np || nrPad != o.nrPad || npPad != o.npPad || unitInput != o.unitInput)
        return false;
    if (std::memcmp(&D, &o.D, sizeof D) != 0) return false;
    for (AlignedBuf ModalEqs::*b : REAL_COEFFS)
        if (!sameBuf(this->*b, o.*b, nrPad)) return false;
    for (AlignedBuf ModalEqs::*b : PAIR_COEFFS)
        if (!sameBuf(this->*b, o.*b, npPad)) return false;
    return true;
}

struct ModalSolver::Work {
    Mat P, V, Vi, Dm;
    Vec d, gam, cs, gm, cm;
    Eigen::EigenSolver<Mat> eig;
    Eigen::PartialPivLU<Mat> lu;
    int pos[MAXN];                     // natural modal index -> loop layout index
};

ModalSolver::ModalSolver() : w_(std::make_unique<Work>()) {}
ModalSolver::~ModalSolver() = default;

bool ModalSolver::decompose(const RunEqs& eqs, ModalEqs& out) noexcept {
    cond_ = INFINITY;
    const int n = eqs.n;
    if (n <= 0 || n > MAXN || out.n != n) return false;
    Work& w = *w_;
    const int ld = eqs.ld;

    // States scaled to capacitor voltages (s = G·x), where the circuit's poles are far
    // better separated in eigenvector terms than on the raw companion currents.
    w.d.resize(n);
    for (int i = 0; i < n; ++i) {
        const double gi = std::fabs(eqs.G[i]);
        w.d(i) = (gi > 0.0 && std::isfinite(gi)) ? gi : 1.0;
    }
    w.P.resize(n, n);
    w.gam.resize(n);
    w.cs.resize(n);
    bool finite = std::isfinite(eqs.D);
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) {
            const double phi = eqs.G[i] * eqs.AT[static_cast<size_t>(k) * ld + i] - (i == k ? 1.0 : 0.0);
            w.P(i, k) = phi * w.d(k) / w.d(i);
        }
        w.gam(i) = eqs.G[i] * eqs.B[i] / w.d(i);
        w.cs(i) = eqs.C[i] * w.d(i);
    }
    finite = finite && w.P.allFinite() && w.gam.allFinite() && w.cs.allFinite();
    if (!finite) return false;

    w.eig.compute(w.P, true);
    if (w.eig.info() != Eigen::Success) return false;
    w.V = w.eig.pseudoEigenvectors();
    w.Dm = w.eig.pseudoEigenvalueMatrix();

    // Columns to unit peak; the two columns of a pair share one factor so the 2 × 2 block
    // keeps its form.
    int nr = 0, np = 0;
    for (int k = 0; k < n;) {
        const bool pair = k + 1 < n && w.Dm(k + 1, k) != 0.0;
        const int width = pair ? 2 : 1;
        const double peak = w.V.middleCols(k, width).cwiseAbs().maxCoeff();
        if (!(peak > 0.0) || !std::isfinite(peak)) return false;
        w.V.middleCols(k, width) /= peak;
        if (pair) ++np; else ++nr;
        k += width;
    }
    w.lu.compute(w.V);
    w.Vi = w.lu.inverse();
    const double cond = w.V.cwiseAbs().colwise().sum().maxCoeff() * w.Vi.cwiseAbs().colwise().sum().maxCoeff();
    cond_ = std::isfinite(cond) ? cond : INFINITY;
    if (!(cond <= MAX_COND)) return false;

    w.gm.noalias() = w.Vi * w.gam;
    w.cm.noalias() = w.V.transpose() * w.cs;
    if (!w.gm.allFinite() || !w.cm.allFinite() || !w.Dm.allFinite()) return false;

    // Each mode scaled (a pair also turned) so that the input drives it with weight 1 (a
    // pair through its first part only): the recursion saves a multiply per mode. A scaling
    // S of a pair's coordinates of the form [[p, q], [-q, p]] commutes with its block.
    bool unit = true;
    for (int k = 0; k < n;) {
        const bool pair = k + 1 < n && w.Dm(k + 1, k) != 0.0;
        if (!pair) {
            unit = unit && w.gm(k) != 0.0;
            k += 1;
            continue;
        }
        unit = unit && (w.gm(k) != 0.0 || w.gm(k + 1) != 0.0) && w.Dm(k, k) == w.Dm(k + 1, k + 1) &&
               w.Dm(k + 1, k) == -w.Dm(k, k + 1);
        k += 2;
    }
    out.unitInput = unit;
    if (unit) {
        for (int k = 0; k < n;) {
            if (k + 1 < n && w.Dm(k + 1, k) != 0.0) {
                // z = S⁻¹·q with S = [[g1, g2], [-g2, g1]] / (g1² + g2²), so S·(g1, g2) = (1, 0).
                const double g1 = w.gm(k), g2 = w.gm(k + 1);
                const double r2 = g1 * g1 + g2 * g2;
                for (int i = 0; i < n; ++i) { // columns of V: V·S⁻¹, S⁻¹ = [[g1, -g2], [g2, g1]]
                    const double v1 = w.V(i, k), v2 = w.V(i, k + 1);
                    w.V(i, k) = v1 * g1 + v2 * g2;
                    w.V(i, k + 1) = -v1 * g2 + v2 * g1;
                }
                for (int j = 0; j < n; ++j) { // rows of V⁻¹: S·V⁻¹
                    const double u1 = w.Vi(k, j), u2 = w.Vi(k + 1, j);
                    w.Vi(k, j) = (g1 * u1 + g2 * u2) / r2;
                    w.Vi(k + 1, j) = (-g2 * u1 + g1 * u2) / r2;
                }
                const double c1 = w.cm(k), c2 = w.cm(k + 1);
                w.cm(k) = c1 * g1 + c2 * g2;
                w.cm(k + 1) = -c1 * g2 + c2 * g1;
                w.gm(k) = 1.0;
                w.gm(k + 1) = 0.0;
                k += 2;
            } else {
                const double g = w.gm(k);
                w.V.col(k) *= g;
                w.Vi.row(k) /= g;
                w.cm(k) *= g;
                w.gm(k) = 1.0;
                k += 1;
            }
        }
        if (!w.V.allFinite() || !w.Vi.allFinite() || !w.cm.allFinite()) return false;
    }

    out.nr = nr;
    out.np = np;
    out.nrPad = pad4(nr);
    out.npPad = pad4(np);
    out.zLen = out.nrPad + 2 * out.npPad;
    out.D = eqs.D;
    for (AlignedBuf* b : {&out.lam, &out.g, &out.c, &out.p11, &out.p12, &out.p21, &out.p22, &out.g1,
                          &out.g2, &out.c1, &out.c2})
        b->zero();
    int r = 0, p = 0;
    for (int k = 0; k < n;) {
        if (k + 1 < n && w.Dm(k + 1, k) != 0.0) {
            out.p11[p] = w.Dm(k, k);
            out.p12[p] = w.Dm(k, k + 1);
            out.p21[p] = w.Dm(k + 1, k);
            out.p22[p] = w.Dm(k + 1, k + 1);
            out.g1[p] = w.gm(k);
            out.g2[p] = w.gm(k + 1);
            out.c1[p] = w.cm(k);
            out.c2[p] = w.cm(k + 1);
            w.pos[k] = out.nrPad + p;
            w.pos[k + 1] = out.nrPad + out.npPad + p;
            ++p;
            k += 2;
        } else {
            out.lam[r] = w.Dm(k, k);
            out.g[r] = w.gm(k);
            out.c[r] = w.cm(k);
            w.pos[k] = r;
            ++r;
            k += 1;
        }
    }
    // s = diag(d)·V·ẑ and ẑ = V⁻¹·diag(d)⁻¹·s, with ẑ permuted into the loop layout.
    const int zl = out.zLen;
    out.T.zero();
    out.W.zero();
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) {
            out.T[static_cast<size_t>(i) * zl + w.pos[k]] = w.d(i) * w.V(i, k);
            out.W[static_cast<size_t>(w.pos[k]) * n + i] = w.Vi(k, i) / w.d(i);
        }
    return true;
}

} // namespace aor
