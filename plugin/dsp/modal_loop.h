// The per-sample loop of a system in modal form, for one channel or two channels that share
// every coefficient load.
#pragma once

#include "plugin/dsp/modal_form.h"

namespace aor {

/// One channel's modal state: `z` and, after a run, the state before its last sample in
/// `zPrev` (the capacitor voltages of that sample are recovered from it). zLen doubles each.
struct ModalLane {
    double* z;
    double* zPrev;
    const double* x;                   // input samples
    double* y;                         // output samples; may be x
};

/// Runs `count` ≥ 1 samples of `lanes` (1 or 2) channels through `m`. No allocation.
void modalRun(const ModalEqs& m, ModalLane* lanes, int count, int channels) noexcept;

} // namespace aor
