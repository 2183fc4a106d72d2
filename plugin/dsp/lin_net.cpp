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
    res.push_back({na, nb, conductance(ohms)});
}

void LinNet::C(const std::string& a, const std::string& b, double farads, double r) {
    const int na = N(a);
    const int nb = N(b);
    caps.push_back({na, nb, companion(farads, r)});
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

LinSys LinNet::compile(const std::string& out,
                       const std::vector<std::pair<std::string, std::string>>& probes) const {
    LinSys sys;
    LinWork work;
    compileInto(sys, work, out, probes);
    return sys;
}

namespace {

// Adds g between a and b; ground rows and columns (-1) are left out.
void stampG(NodalLu& M, int a, int b, double g) {
    if (a >= 0) M.add(a, a, g);
    if (b >= 0) M.add(b, b, g);
    if (a >= 0 && b >= 0) {
        M.add(a, b, -g);
        M.add(b, a, -g);
    }
}

// Adds v at (r, c) unless either is ground.
void stampAt(NodalLu& M, int r, int c, double v) {
    if (r >= 0 && c >= 0) M.add(r, c, v);
}

// dst[k] = v(a) - v(b) for columns 0..count-1 of the solutions; ground is 0 V.
void across(const double* X, int W, int a, int b, int count, double* dst) {
    const double* pa = a >= 0 ? X + a * W : nullptr;
    const double* pb = b >= 0 ? X + b * W : nullptr;
    if (pa && pb) for (int k = 0; k < count; ++k) dst[k] = pa[k] - pb[k];
    else if (pa) for (int k = 0; k < count; ++k) dst[k] = pa[k];
    else if (pb) for (int k = 0; k < count; ++k) dst[k] = -pb[k];
    else for (int k = 0; k < count; ++k) dst[k] = 0.0;
}

double across(const double* X, int W, int a, int b, int col) {
    const double va = a >= 0 ? X[a * W + col] : 0.0;
    const double vb = b >= 0 ? X[b * W + col] : 0.0;
    return va - vb;
}

} // namespace

void LinNet::compileInto(LinSys& sys, LinWork& work, const std::string& out,
                         const std::vector<std::pair<std::string, std::string>>& probes) const {
    const int m = nodeCount;
    const int S = m + 1;
    const int n = static_cast<int>(caps.size());

    NodalLu& M = work.lu;
    M.reset(S);
    for (const Res& r : res) stampG(M, r.a, r.b, r.g);
    for (const Cap& c : caps) stampG(M, c.a, c.b, c.g);
    for (const Bjt& t : bjts) {
        const double gpi = t.gm / t.beta;
        stampAt(M, t.c, t.b, t.gm);
        stampAt(M, t.c, t.e, -t.gm);
        stampAt(M, t.e, t.b, -t.gm);
        stampAt(M, t.e, t.e, t.gm);
        stampAt(M, t.b, t.b, gpi);
        stampAt(M, t.b, t.e, -gpi);
        stampAt(M, t.e, t.b, -gpi);
        stampAt(M, t.e, t.e, gpi);
    }
    const int in = find("in");
    M.set(in, m, 1.0);
    M.set(m, in, 1.0);

    M.factor();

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
    M.solve(X, W);

    sys.n = n;
    sys.A.resize(static_cast<size_t>(n) * n);
    sys.B.resize(n);
    sys.G.resize(n);
    sys.C.resize(n);
    for (int i = 0; i < n; ++i) {
        const Cap& ci = caps[i];
        across(X, W, ci.a, ci.b, n, sys.A.data() + static_cast<size_t>(i) * n);
        sys.B[i] = across(X, W, ci.a, ci.b, n);
        sys.G[i] = 2.0 * ci.g;
    }
    for (int k = 0; k < n; ++k) sys.C[k] = X[o * W + k];
    sys.D = X[o * W + n];
    sys.Cp.resize(p);
    sys.Dp.resize(p);
    for (size_t q = 0; q < p; ++q) {
        sys.Cp[q].resize(n);
        across(X, W, pn[2 * q], pn[2 * q + 1], n, sys.Cp[q].data());
        sys.Dp[q] = across(X, W, pn[2 * q], pn[2 * q + 1], n);
    }
}

} // namespace aor
