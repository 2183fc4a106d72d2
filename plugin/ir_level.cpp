// Loudness match. The amp's output (speaker off) for the demo riff, K-weighted, has a fixed
// share of its power in each third-octave band: BAND_WEIGHT. An IR with band gains |H_b|²
// turns it into Σ W_b·|H_b|²; the speaker model into MODEL_POWER (same weights, the model's
// own response). The gain sqrt(MODEL_POWER / Σ W_b·|H_b|²) makes both alike. The table comes
// from renders of the demo riff at the default setting with Speaker off and on
// (bench/cabinet/ir_calibration prints it; rerun it if the amp's default sound changes).
#include "plugin/ir_level.h"

#include <algorithm>
#include <cmath>
#include <complex>

const double IR_BAND_HZ[] = {25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630,
                             800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000,
                             12500, 16000};
const int IR_BANDS = int(sizeof IR_BAND_HZ / sizeof IR_BAND_HZ[0]);

namespace {

#include "plugin/ir_level_table.inc"

static_assert(sizeof BAND_WEIGHT / sizeof BAND_WEIGHT[0] == sizeof IR_BAND_HZ / sizeof IR_BAND_HZ[0]);

/// In-place radix-2 FFT, n a power of two.
void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2.0 * M_PI / double(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

} // namespace

std::vector<double> irBandPower(const float* ir, size_t length, double fs) {
    // At least 2 Hz per bin, so the lowest bands hold several bins.
    size_t n = 1;
    while (n < length || double(n) < fs / 2.0) n <<= 1;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < length; ++i) a[i] = ir[i];
    fft(a);
    std::vector<double> band(size_t(IR_BANDS), 0.0);
    const double edge = std::pow(2.0, 1.0 / 6.0);
    for (int b = 0; b < IR_BANDS; ++b) {
        const double lo = IR_BAND_HZ[b] / edge, hi = IR_BAND_HZ[b] * edge;
        if (hi >= fs / 2.0) { // above the session's Nyquist: the band is not there
            band[size_t(b)] = 0.0;
            continue;
        }
        size_t k0 = size_t(std::ceil(lo * double(n) / fs)), k1 = size_t(std::floor(hi * double(n) / fs));
        k1 = std::max(k1, k0);
        double sum = 0.0;
        for (size_t k = k0; k <= k1; ++k) sum += std::norm(a[k]);
        band[size_t(b)] = sum / double(k1 - k0 + 1);
    }
    return band;
}

double irMatchGain(const std::vector<double>& bandPower) {
    double p = 0.0;
    for (int b = 0; b < IR_BANDS && size_t(b) < bandPower.size(); ++b) p += BAND_WEIGHT[b] * bandPower[size_t(b)];
    if (!(p > 0.0) || !std::isfinite(p)) return 1.0;
    // An IR with next to nothing in the bass's bands (a mid of two opposite sides) is not
    // lifted by more than 60 dB.
    return std::clamp(std::sqrt(MODEL_POWER / p), 1e-3, 1e3);
}
