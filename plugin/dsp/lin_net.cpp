// Netlist building and compilation by modified nodal analysis (Ho, Ruehli, Brennan 1975)
// with trapezoidal companion models for the capacitors (Dommel 1969).
#include "plugin/dsp/lin_net.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace aor {

int LinNet::N(const std::string& name) {
    if (name == "0") return -1;
    auto it = nodes.find(name);
    if (it != nodes.end()) return it->second;
    nodes.emplace(name, nodeCount);
    return nodeCount++;
}

void LinNet::R(const std::string& a, const std::string& b, double ohms) {
    const int na = N(a);
    const int nb = N(b);
    // Tiny or non-positive resistances become a 1 mΩ link rather than an infinite conductance.
    res.push_back({na, nb, ohms < 0.001 ? 1000.0 : 1.0 / ohms});
}

void LinNet::C(const std::string& a, const std::string& b, double farads, double r) {
    const int na = N(a);
    const int nb = N(b);
    caps.push_back({na, nb, (farads + farads) * r});
    rate = r;
}

void LinNet::RC(const std::string& a, const std::string& b, double ohms, double farads, double r) {
    const std::string inner = "rc" + std::to_string(rcSerial++);
    R(a, inner, ohms);
    C(inner, b, farads, r);
}

void LinNet::bjt(const std::string& b, const std::string& c, const std::string& e, double gm,
                 double beta) {
    const int nb = N(b);
    const int nc = N(c);
    const int ne = N(e);
    bjts.push_back({nb, nc, ne, gm, beta});
}

void LinNet::clearElements() noexcept {
    res.clear();
    caps.clear();
    bjts.clear();
    rcSerial = 0;
}

LinSys LinNet::compile(const std::string& out,
                       const std::vector<std::pair<std::string, std::string>>& probes) const {
    LinSys sys;
    LinWork work;
    compileInto(sys, work, out, probes);
    return sys;
}

namespace {

// Adds g between a and b; ground rows and columns (-1) are left out.
void stampG(double* M, int S, int a, int b, double g) {
    if (a >= 0) M[a * S + a] += g;
    if (b >= 0) M[b * S + b] += g;
    if (a >= 0 && b >= 0) {
        M[a * S + b] -= g;
        M[b * S + a] -= g;
    }
}

// Adds v at (r, c) unless either is ground.
void stampAt(double* M, int S, int r, int c, double v) {
    if (r >= 0 && c >= 0) M[r * S + c] += v;
}

// LU with partial pivoting in place; rows whose multiplier is zero are skipped, which is
// most of them in a sparse circuit. No check for a zero pivot: a singular circuit yields
// non-finite coefficients, which the engine catches at its output.
void factor(double* M, int S, int* piv) {
    for (int j = 0; j < S; ++j) {
        int p = j;
        double best = std::fabs(M[j * S + j]);
        for (int r = j + 1; r < S; ++r) {
            const double v = std::fabs(M[r * S + j]);
            if (v > best) { best = v; p = r; }
        }
        piv[j] = p;
        if (p != j) std::swap_ranges(M + j * S, M + j * S + S, M + p * S);
        if (j == S - 1) break;
        const double* rowJ = M + j * S;
        for (int r = j + 1; r < S; ++r) {
            double* rowR = M + r * S;
            const double l = rowR[j] / rowJ[j];
            if (l == 0.0) continue;
            rowR[j] = l;
            for (int k = j + 1; k < S; ++k) rowR[k] -= l * rowJ[k];
        }
    }
}

// Solves all right-hand sides at once: X is S rows of W columns (one column per system).
void solveAll(const double* M, int S, const int* piv, double* X, int W) {
    for (int j = 0; j < S; ++j)
        if (piv[j] != j) std::swap_ranges(X + j * W, X + j * W + W, X + piv[j] * W);
    for (int j = 0; j < S; ++j) {
        const double* xj = X + j * W;
        for (int r = j + 1; r < S; ++r) {
            const double l = M[r * S + j];
            if (l == 0.0) continue;
            double* xr = X + r * W;
            for (int w = 0; w < W; ++w) xr[w] -= l * xj[w];
        }
    }
    for (int j = S - 1; j >= 0; --j) {
        double* xj = X + j * W;
        for (int c = j + 1; c < S; ++c) {
            const double u = M[j * S + c];
            if (u == 0.0) continue;
            const double* xc = X + c * W;
            for (int w = 0; w < W; ++w) xj[w] -= u * xc[w];
        }
        const double d = M[j * S + j];
        for (int w = 0; w < W; ++w) xj[w] /= d;
    }
}

double across(const double* x, int W, int a, int b, int col) {
    const double va = a >= 0 ? x[a * W + col] : 0.0;
    const double vb = b >= 0 ? x[b * W + col] : 0.0;
    return va - vb;
}

} // namespace

void LinNet::compileInto(LinSys& sys, LinWork& work, const std::string& out,
                         const std::vector<std::pair<std::string, std::string>>& probes) const {
    const int m = nodeCount;
    const int S = m + 1;
    const int n = static_cast<int>(caps.size());

    work.M.assign(static_cast<size_t>(S) * S, 0.0);
    double* M = work.M.data();
    for (const Res& r : res) stampG(M, S, r.a, r.b, r.g);
    for (const Cap& c : caps) stampG(M, S, c.a, c.b, c.g);
    for (const Bjt& t : bjts) {
        const double gpi = t.gm / t.beta;
        stampAt(M, S, t.c, t.b, t.gm);
        stampAt(M, S, t.c, t.e, -t.gm);
        stampAt(M, S, t.e, t.b, -t.gm);
        stampAt(M, S, t.e, t.e, t.gm);
        stampAt(M, S, t.b, t.b, gpi);
        stampAt(M, S, t.b, t.e, -gpi);
        stampAt(M, S, t.e, t.b, -gpi);
        stampAt(M, S, t.e, t.e, gpi);
    }
    const int in = find("in");
    M[in * S + m] = 1.0;
    M[m * S + in] = 1.0;

    work.piv.resize(S);
    factor(M, S, work.piv.data());

    const int o = find(out);
    const size_t p = probes.size();
    // Look up every probe before writing anything, so a missing name leaves `sys` untouched.
    int probeNodes[2 * 16];
    std::vector<int> probeHeap;
    int* pn = probeNodes;
    if (p > 16) {
        probeHeap.resize(2 * p);
        pn = probeHeap.data();
    }
    for (size_t q = 0; q < p; ++q) {
        pn[2 * q] = find(probes[q].first);
        pn[2 * q + 1] = find(probes[q].second);
    }

    // One column per capacitor (unit current source across it), one for the input source.
    // Columns are padded to a multiple of 8 so the row updates vectorise.
    const int W = (n + 1 + 7) & ~7;
    work.X.assign(static_cast<size_t>(S) * W, 0.0);
    double* X = work.X.data();
    for (int k = 0; k < n; ++k) {
        if (caps[k].a >= 0) X[caps[k].a * W + k] += 1.0;
        if (caps[k].b >= 0) X[caps[k].b * W + k] -= 1.0;
    }
    X[m * W + n] = 1.0;
    solveAll(M, S, work.piv.data(), X, W);

    sys.n = n;
    sys.A.resize(static_cast<size_t>(n) * n);
    sys.B.resize(n);
    sys.G.resize(n);
    sys.C.resize(n);
    for (int i = 0; i < n; ++i) {
        const Cap& ci = caps[i];
        for (int k = 0; k < n; ++k) sys.A[static_cast<size_t>(i) * n + k] = across(X, W, ci.a, ci.b, k);
        sys.B[i] = across(X, W, ci.a, ci.b, n);
        sys.G[i] = 2.0 * ci.g;
    }
    for (int k = 0; k < n; ++k) sys.C[k] = X[o * W + k];
    sys.D = X[o * W + n];
    sys.Cp.resize(p);
    sys.Dp.resize(p);
    for (size_t q = 0; q < p; ++q) {
        sys.Cp[q].resize(n);
        for (int k = 0; k < n; ++k) sys.Cp[q][k] = across(X, W, pn[2 * q], pn[2 * q + 1], k);
        sys.Dp[q] = across(X, W, pn[2 * q], pn[2 * q + 1], n);
    }
}

} // namespace aor
