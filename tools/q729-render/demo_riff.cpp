#include "tools/q729-render/demo_riff.h"

#include <algorithm>
#include <cmath>
#include <map>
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

/// One plucked note of unit accent, `length` samples long. Each harmonic is a decaying sine
/// r^i·sin(w·i) times its amplitude, produced by its two-term recurrence rather than a sin and
/// an exp per sample.
std::vector<double> pluck(size_t length, double f, double rate) {
    constexpr double PLUCK_POS = 0.22;   // a finger near the bridge pickup
    constexpr double ATTACK = 0.003;     // seconds
    constexpr double RELEASE = 0.015;    // seconds, the string damped at note end
    std::vector<double> tone(length, 0.0);
    for (int k = 1; k <= 40 && k * f < 5000.0; ++k) {
        const double w = 2.0 * std::numbers::pi * k * f / rate;
        const double a = std::sin(std::numbers::pi * k * PLUCK_POS) / k;
        const double r = std::exp(-(1.5 + 0.9 * k) / rate);  // 1/s: high harmonics die first
        const double c1 = 2.0 * r * std::cos(w), c2 = r * r;
        double y1 = -a * std::sin(w) / r, y2 = -a * std::sin(2.0 * w) / (r * r);  // at i = -1, -2
        for (double& x : tone) {
            const double y = c1 * y1 - c2 * y2;
            y2 = y1;
            y1 = y;
            x += y;
        }
    }
    const double tLen = static_cast<double>(length) / rate;
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / rate;
        double env = std::min(1.0, t / ATTACK);
        if (t > tLen - RELEASE) env *= std::max(0.0, (tLen - t) / RELEASE);
        tone[i] *= env;
    }
    return tone;
}

}  // namespace

std::vector<float> demoRiff(double sampleRate, double seconds) {
    const size_t total = static_cast<size_t>(std::max(0.0, seconds) * sampleRate);
    std::vector<double> mix(total, 0.0);
    const double eighth = 60.0 / BPM / 2.0;
    const size_t length = static_cast<size_t>(0.92 * eighth * sampleRate);
    // The riff repeats a handful of pitches: each is synthesized once and placed at its accent.
    std::map<int, std::vector<double>> tones;
    for (size_t n = 0;; ++n) {
        const size_t start = static_cast<size_t>(static_cast<double>(n) * eighth * sampleRate);
        if (start >= total) break;
        const Note& note = RIFF[n % 16];
        auto tone = tones.find(note.midi);
        if (tone == tones.end()) tone = tones.emplace(note.midi, pluck(length, hz(note.midi), sampleRate)).first;
        const size_t count = std::min(length, total - start);
        for (size_t i = 0; i < count; ++i) mix[start + i] += note.accent * tone->second[i];
    }
    double peak = 0.0;
    for (double x : mix) peak = std::max(peak, std::abs(x));
    const double gain = peak > 0.0 ? 0.5 / peak : 0.0;
    std::vector<float> out(total);
    for (size_t i = 0; i < total; ++i) out[i] = static_cast<float>(mix[i] * gain);
    return out;
}
