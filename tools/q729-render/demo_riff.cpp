#include "tools/q729-render/demo_riff.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Two bars of eighth notes (MIDI numbers; E1 = 28 is 41.2 Hz) with an accent per note.
struct Note {
    int midi;
    double accent;
};
constexpr Note RIFF[16] = {
    {28, 1.0}, {28, 0.6}, {40, 0.8}, {28, 0.6}, {31, 0.9}, {33, 0.7}, {28, 0.6}, {28, 0.7},
    {38, 1.0}, {28, 0.6}, {35, 0.8}, {33, 0.7}, {31, 0.9}, {28, 0.6}, {31, 0.7}, {33, 0.8},
};
constexpr double BPM = 110.0;

double hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

/// One plucked note added into out[start, start + length).
void pluck(std::vector<double>& out, size_t start, size_t length, double f, double amp, double rate) {
    constexpr double PLUCK_POS = 0.22;   // a finger near the bridge pickup
    constexpr double ATTACK = 0.003;     // seconds
    constexpr double RELEASE = 0.015;    // seconds, the string damped at note end
    const double tLen = static_cast<double>(length) / rate;
    for (int k = 1; k <= 40 && k * f < 5000.0; ++k) {
        const double w = 2.0 * std::numbers::pi * k * f / rate;
        const double a = amp * std::sin(std::numbers::pi * k * PLUCK_POS) / k;
        const double decay = 1.5 + 0.9 * k;  // 1/s: high harmonics die first
        for (size_t i = 0; i < length && start + i < out.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            double env = std::exp(-decay * t) * std::min(1.0, t / ATTACK);
            if (t > tLen - RELEASE) env *= std::max(0.0, (tLen - t) / RELEASE);
            out[start + i] += a * env * std::sin(w * static_cast<double>(i));
        }
    }
}

}  // namespace

std::vector<float> demoRiff(double sampleRate, double seconds) {
    const size_t total = static_cast<size_t>(std::max(0.0, seconds) * sampleRate);
    std::vector<double> mix(total, 0.0);
    const double eighth = 60.0 / BPM / 2.0;
    for (size_t n = 0;; ++n) {
        const size_t start = static_cast<size_t>(static_cast<double>(n) * eighth * sampleRate);
        if (start >= total) break;
        const Note& note = RIFF[n % 16];
        pluck(mix, start, static_cast<size_t>(0.92 * eighth * sampleRate), hz(note.midi), note.accent, sampleRate);
    }
    double peak = 0.0;
    for (double x : mix) peak = std::max(peak, std::abs(x));
    const double gain = peak > 0.0 ? 0.5 / peak : 0.0;
    std::vector<float> out(total);
    for (size_t i = 0; i < total; ++i) out[i] = static_cast<float>(mix[i] * gain);
    return out;
}
