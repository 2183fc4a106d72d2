// Two IirFilters of one design stepped together, one per lane: the left and right channels'
// power-amp and speaker filters, whose recursions then share every instruction.
#pragma once

#include "plugin/dsp/halfband.h"
#include "plugin/dsp/iir_filter.h"

namespace q729 {

/// Lanes 0 and 1 hold the states of `l` and `r`, which must have equal coefficients (the
/// coefficients are taken from `l`). Steps like IirFilter::stepN<N>, with the states advanced from
/// the old z[0] so that each step of the recursion waits on one multiply-add.
template <int N>
struct IirPair {
    HbPair b0, c[N], a[N], z[N];

    IirPair(const IirFilter& l, const IirFilter& r) noexcept {
        b0 = HbPair{l.b[0], l.b[0]};
        for (int k = 0; k < N; ++k) {
            const double ck = l.b[k + 1] - l.a[k + 1] * l.b[0];
            c[k] = HbPair{ck, ck};
            a[k] = HbPair{l.a[k + 1], l.a[k + 1]};
            z[k] = HbPair{l.z[k], r.z[k]};
        }
    }

    [[gnu::always_inline]] HbPair step(HbPair x) noexcept {
        const HbPair z0 = z[0];
        const HbPair y = b0 * x + z0;
        for (int k = 0; k + 1 < N; ++k) z[k] = c[k] * x - a[k] * z0 + z[k + 1];
        z[N - 1] = c[N - 1] * x - a[N - 1] * z0;
        return y;
    }

    void store(IirFilter& l, IirFilter& r) const noexcept {
        for (int k = 0; k < N; ++k) {
            l.z[k] = z[k][0];
            r.z[k] = z[k][1];
        }
    }
};

} // namespace q729
