// Steady-state sine runs through the loaded module and their spectra (see alias_probe.h).
#include "tests/alias/alias_probe.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

#include "tests/host/clap_test_host.h"

namespace alias {

namespace {

// Plays a sine through a fresh plug-in instance, keeps the last N output frames and turns them
// into an amplitude spectrum. Every measurement goes through run; drivePerMv and gainDb read just
// the fundamental's bin, while probe first uses drivePerMv to find the instrument level, then runs
// again at that level and scans the bins between the harmonics. The cycle count from cyclesFor
// doubles as the fundamental's bin index, so run and its reader must use the same one.
constexpr uint32_t BLOCK = 512;
constexpr double AMP = 0.5;           // half full scale
constexpr double LOW_MV = 10.0;       // far below the knee at every frequency probed
constexpr double PAHP_TAU = 0.0176;   // the high-pass after the clipper

using cd = std::complex<double>;

// In-place forward radix-2 transform without scaling. The length must be a power of two; N is
// 2^16.
void fft(std::vector<cd>& a) {
    const size_t n = a.size();
    // Reorders the input by bit-reversed index, with j counting in reversed bits. The test i < j
    // swaps each pair once: for n = 8, i = 1 gives j = 4 and swaps, and i = 4 gives j = 1 and is
    // skipped.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2.0 * std::numbers::pi / double(len);
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; ++k) {
                const cd w = std::polar(1.0, ang * double(k));
                const cd u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
    }
}

// 1000 Hz at 44100 gives 1486.08, rounded to 1486 and raised to the odd 1487, so the tone really
// runs at 1000.62 Hz.
int cyclesFor(double hz, double fs) {
    int p = int(std::lround(hz * N / fs));
    if (p % 2 == 0) p += 1;
    return p;
}

// Magnitudes of bins 0..N/2 of the last N frames (left channel) after `settleS` seconds.
std::vector<double> run(double fs, int cycles, double levelMv, bool powerAmp, const std::string& module) {
    // Declared before the instance so that the module and host are destroyed after it.
    th::Module mod = module.empty() ? th::Module() : th::Module(module);
    th::TestHost host;
    th::Instance plug(mod, host);
    const std::string state = "1=10\n11=" + std::to_string(powerAmp ? 1 : 0) + "\n12=" + std::to_string(levelMv) +
                              "\n13=0\n14=0\n15=1\n";
    if (!plug.loadState(state) || !plug.activate(fs, 1, BLOCK) || !plug.start())
        throw std::runtime_error("the plug-in did not start");
    th::Audio audio({{2, 32}}, {{2, 32}}, BLOCK);
    const uint64_t settle = uint64_t(2.0 * fs);
    const uint64_t total = settle + N;
    std::vector<cd> x(N);
    for (uint64_t t = 0; t < total; t += BLOCK) {
        for (uint32_t i = 0; i < BLOCK; ++i) {
            // Phase from the exact integer position in the window: the input repeats bit for bit.
            const uint64_t ph = ((t + i) * uint64_t(cycles)) % uint64_t(N);
            const double v = AMP * std::sin(2.0 * std::numbers::pi * double(ph) / N);
            audio.setIn(0, 0, i, v);
            audio.setIn(0, 1, i, v);
        }
        plug.process(audio, BLOCK);
        for (uint32_t i = 0; i < BLOCK; ++i) {
            const uint64_t at = t + i;
            // The run is made of whole blocks, so the last one can pass total, and the window can
            // open in mid-block (88200 is not a multiple of 512). Both bounds are needed to stay
            // inside x.
            if (at >= settle && at < total) x[at - settle] = audio.out(0, 0, i);
        }
    }
    fft(x);
    std::vector<double> mag(N / 2 + 1);
    // A sine of peak A gives a bin of A * N / 2, so this scaling returns its peak amplitude.
    for (int k = 0; k <= N / 2; ++k) mag[k] = std::abs(x[k]) * 2.0 / N;
    return mag;
}

// The floor turns a zero into -6000 dB instead of minus infinity.
double db(double v) { return 20.0 * std::log10(std::max(v, 1e-300)); }

} // namespace

double coherentHz(double hz, double fs) { return cyclesFor(hz, fs) * fs / N; }

double drivePerMv(double fs, double hz, const std::string& module) {
    const int p = cyclesFor(hz, fs);
    const double w = 2.0 * std::numbers::pi * p * fs / N * PAHP_TAU;
    // Magnitude of a first-order high-pass, with w as frequency times time constant. Near 41 Hz w
    // is about 4.5 and hp about 0.98; dividing by hp undoes that loss.
    const double hp = w / std::sqrt(1.0 + w * w);
    return run(fs, p, LOW_MV, true, module)[p] * 48.0 / hp / LOW_MV;
}

double gainDb(double fs, double hz, bool powerAmp, const std::string& module) {
    const int p = cyclesFor(hz, fs);
    return db(run(fs, p, LOW_MV, powerAmp, module)[p] / AMP);
}

Figures probe(double fs, double hz, double driveV, bool keepSpectrum, const std::string& module) {
    Figures f;
    const int p = cyclesFor(hz, fs);
    f.hz = p * fs / N;
    // Scales in proportion, which holds because the drive is linear in the level: at 0.16 V per
    // mV, 800 V needs 5000 mV.
    f.levelMv = driveV / drivePerMv(fs, hz, module);
    const std::vector<double> mag = run(fs, p, f.levelMv, true, module);
    const double fund = mag[p];
    double off = 0.0, worst = 0.0;
    int worstBin = 0;
    for (int k = 1; k <= N / 2; ++k) {
        // Bin 0 is never visited, so a DC offset counts neither as alias nor as residual.
        if (k % p == 0) continue; // a harmonic
        off += mag[k] * mag[k];
        if (mag[k] > worst) {
            worst = mag[k];
            worstBin = k;
        }
    }
    f.worstAliasDb = db(worst / fund);
    f.worstAliasHz = worstBin * fs / N;
    f.residualDb = 10.0 * std::log10(std::max(off, 1e-300) / (fund * fund));
    if (keepSpectrum) {
        f.spectrumDb.resize(mag.size());
        for (size_t k = 0; k < mag.size(); ++k) f.spectrumDb[k] = db(mag[k] / fund);
    }
    return f;
}

double filterGain(const q729::IirFilter& flt, double hz, double fs) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / fs);
    std::complex<double> num = 0.0, den = 0.0, zk = 1.0;
    for (int k = 0; k <= flt.order; ++k) {
        num += flt.b[k] * zk;
        // The leading denominator coefficient is taken as 1 and flt.a[0] is not read.
        den += (k == 0 ? 1.0 : flt.a[k]) * zk;
        zk *= z1;
    }
    return std::abs(num / den);
}

} // namespace alias
