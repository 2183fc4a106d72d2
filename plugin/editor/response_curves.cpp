// Response curves for the plot: preamp circuit in the frequency domain, times the speaker.
#include "plugin/editor/response_curves.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "plugin/dsp/amp_circuit.h"
#include "plugin/dsp/response.h"

namespace hgui {

namespace {

// Analog model of the driver in its box (the engine realises the same sections digitally).
constexpr double TS = 0.004653653306780565;   // 1 / (2 pi 34.2 Hz), driver resonance
constexpr double QTS = 0.34;
constexpr double TB = 0.0031830988618379067;  // 1 / (2 pi 50 Hz), box tuning
constexpr double QL = 7.0;
constexpr double ALPHA = 56.0 / 13.0;         // compliance ratio
constexpr double LE_OVER_RE = 3.3e-4 / 6.15;  // voice coil, seconds
constexpr double W0 = 25132.741228718343;     // 2 pi 4 kHz, roll-off
constexpr double W0_SQ = 631654681.6697189;
constexpr double Q0 = 0.7;
constexpr double SPEAKER_AT_1K = 0.9479718915774841;

} // namespace

double curveHz(int i) noexcept { return 20.0 * std::pow(1000.0, double(i) / 119.0); }

double speakerMagnitude(double hz) noexcept {
    const double w = 2.0 * std::numbers::pi * hz;
    const double ts = TS * w, tb = TB * w;
    const double re = (1.0 - ts * ts) * (1.0 - tb * tb) - (ts / QTS) * (tb / QL) - ALPHA * tb * tb;
    const double im = (1.0 - tb * tb) * (ts / QTS) + (1.0 - ts * ts) * (tb / QL);
    const double box = (w * w * w * w) * TS * TS * TB * TB / std::hypot(re, im);
    const double coil = 1.0 / std::sqrt(1.0 + (w * LE_OVER_RE) * (w * LE_OVER_RE));
    const double rolloff = W0_SQ / std::hypot(W0_SQ - w * w, w * W0 / Q0);
    return box * coil * rolloff;
}

void responseCurve(const q729::HSetting& setting, double sampleRate, std::vector<double>& out) {
    const aor::LinNet net = q729::netH(q729::STANDARD_PARTS, setting, sampleRate);
    double ref = std::abs(aor::responseAt(net, 1000.0, "o")) * setting.inGain;
    if (setting.speaker) ref *= SPEAKER_AT_1K;
    out.resize(CURVE_POINTS);
    for (int i = 0; i < CURVE_POINTS; ++i) {
        const double f = curveHz(i);
        double h = std::abs(aor::responseAt(net, f, "o")) * setting.inGain;
        if (setting.speaker) h *= speakerMagnitude(f);
        double ratio = h / ref;
        if (std::isnan(ratio) || ratio < 1e-12) ratio = 1e-12;  // a vanished response is -240 dB
        out[i] = 20.0 * std::log10(ratio);
    }
}

void computeCurves(const q729::HSetting& setting, double sampleRate, std::vector<double>& current,
                   std::vector<double>& service) {
    q729::HSetting now = setting;
    now.powerAmp = false;
    q729::HSetting ref;
    ref.treble = ref.bass = ref.middle = ref.volume = 1.0;
    for (double& e : ref.eq) e = 0.5;
    ref.level = now.level;
    ref.inGain = now.inGain;
    ref.powerAmp = false;
    ref.speaker = now.speaker;
    responseCurve(now, sampleRate, current);
    responseCurve(ref, sampleRate, service);
}

} // namespace hgui
