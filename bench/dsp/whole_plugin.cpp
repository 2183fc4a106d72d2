// The timed runs of whole_plugin.h. CPU time of this thread, so that other work on a shared
// machine shows as little as possible.
#include "whole_plugin.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "plugin/dsp/hcore.h"
#include "tests/host/clap_test_host.h"

namespace q729bench {

// The clock advances only while this thread runs, so waiting for a core adds nothing. Only the
// difference between two readings taken on the same thread means anything.
double cpuNowUs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec * 1e-3;
}

// The result depends on fs and i alone, so callers keep a running frame count to join blocks
// without a jump. At t = 1.3 s, k = 5 % 4 = 1 picks 49.0 Hz and tn = 0.05 s. The envelope falls
// from 1 to about 0.31 within each note, and the output stays within 0.625.
float riff(double fs, uint64_t i) {
    static constexpr double NOTES[4] = {41.2, 49.0, 55.0, 73.4};
    const double t = double(i) / fs;
    const double noteLen = 0.25;
    const int k = int(t / noteLen) % 4;
    const double tn = std::fmod(t, noteLen);
    const double env = 0.2 + 0.8 * std::exp(-tn * 8.0);
    const double w = 2.0 * std::numbers::pi * NOTES[k] * t;
    return float(0.5 * env * (std::sin(w) + 0.25 * std::sin(2.0 * w)));
}

BlockWorst worstBlockAroundDecomposition(double fs, int block, int rounds) {
    BlockWorst best;
    best.worstUs = INFINITY;
    best.stillUs = INFINITY;
    best.rounds = rounds;
    q729::HSetting s;
    s.treble = s.bass = s.middle = s.volume = 0.15;
    s.powerAmp = s.speaker = true;
    std::vector<float> l(block), r(block);
    for (int round = 0; round < rounds; ++round) {
        q729::HCore a(fs), b(fs);
        a.setTarget(q729::STANDARD_PARTS, s);
        b.setTarget(q729::STANDARD_PARTS, s);
        uint64_t t = 0;
        // The input is written before the clock is read, so only blockPair is timed.
        auto next = [&] {
            for (int i = 0; i < block; ++i) l[i] = r[i] = riff(fs, t + i);
            t += block;
            const double t0 = cpuNowUs();
            q729::HCore::blockPair(a, l.data(), b, r.data(), block);
            return cpuNowUs() - t0;
        };
        std::vector<double> still;
        for (int k = 0; k < int(fs / block); ++k) still.push_back(next()); // one second at rest
        // The median keeps a few slow blocks from shifting the figure. It needs at least one
        // block, so block must not exceed fs.
        std::nth_element(still.begin(), still.begin() + still.size() / 2, still.end());
        best.stillUs = std::min(best.stillUs, still[still.size() / 2]);
        q729::HSetting moved = s;
        moved.volume = 0.3 + 0.1 * round;
        a.setTarget(q729::STANDARD_PARTS, moved);
        b.setTarget(q729::STANDARD_PARTS, moved);
        double worst = 0.0;
        // Modal form may still be active just after setTarget; without this flag that would count
        // as the return.
        bool left = false;               // the preamps left modal form for the glide
        int after = -1;                  // blocks run since both returned to it
        // Gives up after about 20 s of audio, 15000 blocks at 48 kHz and 64 frames.
        for (int k = 0; k < 20 * int(fs / block) && after < 10; ++k) {
            worst = std::max(worst, next());
            const bool modal = a.runner.modalActive() && b.runner.modalActive();
            left = left || !modal;
            // Goes from -1 to 0 on the block that finds both modal again, then ten more blocks
            // still count towards the worst.
            if (after >= 0 || (left && modal)) ++after;
        }
        if (after < 0) worst = NAN;      // never returned: no decomposition was measured
        // std::min keeps its first argument when the second is NaN, so such a round is ignored; if
        // every round is, worstUs stays infinite.
        best.worstUs = std::min(best.worstUs, worst);
    }
    return best;
}

double wholePluginRealTime(double fs, uint32_t block, int rounds) {
    th::Module mod;
    th::TestHost host;
    th::Instance plug(mod, host);
    if (!plug.loadState("11=1\n13=1\n15=0\n") || !plug.activate(fs, 1, block) || !plug.start()) return NAN;
    th::Audio audio({{2, 32}}, {{2, 32}}, block);
    uint64_t t = 0;
    auto next = [&] {
        for (uint32_t i = 0; i < block; ++i) {
            const double x = riff(fs, t + i);
            audio.setIn(0, 0, i, x);
            audio.setIn(0, 1, i, 0.9 * x);
        }
        t += block;
        const double t0 = cpuNowUs();
        plug.process(audio, block);
        return cpuNowUs() - t0;
    };
    for (uint64_t k = 0; k < uint64_t(fs) / block; ++k) next(); // settle
    double best = 0.0;
    // Rounds down to whole blocks: 468 of 512 frames at 48 kHz, or 4.992 s, hence the rate below
    // uses blocks * block.
    const uint64_t blocks = uint64_t(5.0 * fs) / block;
    for (int round = 0; round < rounds; ++round) {
        double us = 0.0;
        for (uint64_t k = 0; k < blocks; ++k) us += next();
        best = std::max(best, double(blocks * block) / fs / (us * 1e-6));
    }
    return best;
}

} // namespace q729bench
