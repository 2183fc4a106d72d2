// Timed runs beyond the per-sample table: the worst block around a decomposition into modal
// form, and the whole plug-in's real-time factor through dlopen.
#pragma once

#include <cstdint>

namespace q729bench {

/// CPU time of the calling thread, in microseconds.
double cpuNowUs();

/// A looping bass line (E1, G1, A1, D2) with plucked envelopes and a little second harmonic:
/// sample `i` at the rate `fs`.
float riff(double fs, uint64_t i);

struct BlockWorst {
    double worstUs = 0.0;              // worst block (CPU time), best round
    double stillUs = 0.0;              // a still block for comparison (median), best round
    int rounds = 0;
};

/// A stereo engine pair settles, a control moves, and `block`-frame blocks run until both
/// preamps are back in modal form; the worst block of each round, smallest over `rounds`.
BlockWorst worstBlockAroundDecomposition(double fs, int block, int rounds);

/// Seconds of stereo audio per second of CPU time for the built module with the power amp
/// and the speaker on, at `block` frames per process call; best of `rounds` 5 s runs.
double wholePluginRealTime(double fs, uint32_t block, int rounds);

} // namespace q729bench
