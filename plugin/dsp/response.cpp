// Complex nodal analysis: the same stamps as the compiler, with jωC for each capacitor.
#include "plugin/dsp/response.h"

#include <cmath>
#include <utility>
#include <vector>

namespace aor {

using cplx = std::complex<double>;

// Solves one dense system by modified nodal analysis: m node voltages plus, as the last unknown,
// the current of the source at "in".
std::complex<double> responseAt(const LinNet& net, double hz, const std::string& out) {
    const int m = net.nodeCount;
    const int S = m + 1;
    std::vector<cplx> Y(static_cast<size_t>(S) * S);
    std::vector<cplx> r(S);
    auto at = [&](int row, int col) -> cplx& { return Y[static_cast<size_t>(row) * S + col]; };
    auto stampG = [&](int a, int b, cplx g) {
        // A negative index is ground, which has no row or column, so only the other end's diagonal
        // gets the term.
        if (a >= 0) at(a, a) += g;
        if (b >= 0) at(b, b) += g;
        if (a >= 0 && b >= 0) {
            at(a, b) -= g;
            at(b, a) -= g;
        }
    };
    auto stampAt = [&](int row, int col, double v) {
        if (row >= 0 && col >= 0) at(row, col) += v;
    };

    const double w = 6.283185307179586 * hz;
    for (const LinNet::Res& e : net.res) stampG(e.a, e.b, cplx(e.g, 0.0));
    for (const LinNet::Cap& e : net.caps) {
        // A capacitor is stored as its trapezoidal conductance 2·C·rate; undoing that gives C:
        // 0.096 S at 48000 Hz is 1 µF.
        const double farads = e.g / (2.0 * net.rate);
        stampG(e.a, e.b, cplx(0.0 * farads, w * farads));
    }
    for (const LinNet::Bjt& t : net.bjts) {
        const double gpi = t.gm / t.beta;
        stampAt(t.c, t.b, t.gm);
        stampAt(t.c, t.e, -t.gm);
        stampAt(t.e, t.b, -t.gm);
        stampAt(t.e, t.e, t.gm);
        stampAt(t.b, t.b, gpi);
        stampAt(t.b, t.e, -gpi);
        stampAt(t.e, t.b, -gpi);
        stampAt(t.e, t.e, gpi);
    }
    const int in = net.find("in");
    // The extra column puts the source current into the node's balance; the extra row fixes V(in)
    // at 1.
    at(in, m) = 1.0;
    at(m, in) = 1.0;
    r[m] = 1.0;

    // Gaussian elimination with partial pivoting on the largest magnitude.
    for (int j = 0; j < S; ++j) {
        int p = j;
        // The source row starts with a zero diagonal, so pivots can't be taken in order unchecked.
        double best = std::abs(at(j, j));
        for (int k = j + 1; k < S; ++k) {
            const double v = std::abs(at(k, j));
            if (v > best) { best = v; p = k; }
        }
        if (p != j) {
            for (int c = 0; c < S; ++c) std::swap(at(j, c), at(p, c));
            std::swap(r[j], r[p]);
        }
        if (j == S - 1) break;
        for (int k = j + 1; k < S; ++k) {
            const cplx l = at(k, j) / at(j, j);
            if (l == 0.0) continue;
            // Entries below the pivot keep stale values; neither later pivots nor back
            // substitution read them.
            for (int c = j + 1; c < S; ++c) at(k, c) -= l * at(j, c);
            r[k] -= l * r[j];
        }
    }
    const int o = net.find(out);
    std::vector<cplx> x(S);
    for (int j = S - 1; j >= 0; --j) {
        cplx sum = r[j];
        for (int c = j + 1; c < S; ++c) sum -= at(j, c) * x[c];
        x[j] = sum / at(j, j);
    }
    // With 1 V at "in", the node voltage is already the ratio.
    return x[o];
}

} // namespace aor
