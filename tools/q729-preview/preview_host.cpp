/*
 * Synthesizes a bass signal and pushes it through the hosted plug-in block by block. start() must
 * come before run(), which writes into the buffers sized there. phase_ carries the sample position
 * across calls, so the tone continues unbroken.
 */
#include "preview_host.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace preview {

namespace {

constexpr double RATE = 48000.0;
constexpr uint32_t BLOCK = 512;

// A picked low E (41.2 Hz) every second, alternating with the A above it.
float bassSample(uint64_t n) {
    const uint64_t note = n / uint64_t(RATE);
    // Sample 72000 is note 1 at t = 0.5, so it sounds at 55 Hz.
    const double t = double(n % uint64_t(RATE)) / RATE;
    const double f = note % 2 ? 55.0 : 41.2;
    const double w = 2.0 * std::numbers::pi * f * t;
    const double tone = std::sin(w) + 0.5 * std::sin(2.0 * w) + 0.25 * std::sin(3.0 * w) + 0.12 * std::sin(4.0 * w);
    return float(0.35 * std::exp(-2.2 * t) * tone * std::min(1.0, t * 400.0));
}

} // namespace

void BassFeed::start() {
    for (int c = 0; c < 2; ++c) {
        in_[c].assign(BLOCK, 0.0f);
        out_[c].assign(BLOCK, 0.0f);
    }
    plugin_.activate(RATE, BLOCK);
}

void BassFeed::run(uint32_t frames) {
    while (frames > 0) {
        // 1584 frames go out as 512, 512, 512 and 48.
        const uint32_t n = std::min(frames, BLOCK);
        for (uint32_t i = 0; i < n; ++i) in_[0][i] = in_[1][i] = bassSample(phase_ + i);
        phase_ += n;
        float* ins[2] = {in_[0].data(), in_[1].data()};
        float* outs[2] = {out_[0].data(), out_[1].data()};
        plugin_.process(ins, outs, 2, n);
        frames -= n;
    }
}

} // namespace preview
