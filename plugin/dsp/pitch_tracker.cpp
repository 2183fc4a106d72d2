// The tuner's pitch tracker: decimation, McLeod's period search, refinement over several
// periods, and the reading shown from the estimates.
#include "plugin/dsp/pitch_tracker.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace tune {

namespace {

constexpr double PI = std::numbers::pi;
constexpr double ANALYSIS_MIN_HZ = 7000.0; // the decimated rate stays at or above this
constexpr double BAND_HZ = 1400.0;         // low-pass before decimation: a bass's harmonics that matter
constexpr double DC_HZ = 10.0;
constexpr double WINDOW_S = 0.12;          // three periods and more of the low B (30.87 Hz)
constexpr double HOP_S = 0.01;
constexpr double LOWEST_HZ = 26.0;         // a low B tuned far down still reads
constexpr double HIGHEST_HZ = 600.0;
constexpr double GATE_RMS = 5e-4;          // -66 dBFS: quieter windows show no note
constexpr double KEY_SHARE = 0.9;          // a key maximum this close to the highest is the period
constexpr double CLARITY_MIN = 0.85;       // below: noise, chords, the middle of a note change
constexpr double HOLD_S = 0.15;            // a reading survives this long without a pitch
constexpr double AGREE_CENTS = 20.0;
constexpr size_t RUN_MAX = 4;

/// Vertex of the parabola through (-1, a), (0, b), (1, c): offset and height.
void vertex(double a, double b, double c, double& offset, double& height) noexcept {
    const double den = a - 2.0 * b + c;
    offset = den < 0.0 ? std::clamp(0.5 * (a - c) / den, -1.0, 1.0) : 0.0;
    height = b - 0.25 * (a - c) * offset;
}

/// The lag found at one period, measured again at the largest multiple of it that leaves
/// half the window overlapping: the interpolation error is divided by that multiple.
Period refine(const float* x, int w, Period p) {
    const int m = int(0.5 * w / p.lag);
    if (m < 2) return p;
    const int c = int(std::lround(m * p.lag));
    double v[5];
    for (int i = 0; i < 5; ++i) v[i] = nsdf(x, w, c + i - 2);
    const int j = int(std::max_element(v, v + 5) - v);
    if (j == 0 || j == 4) return p; // no maximum there: the tone is not steady enough
    double d, h;
    vertex(v[j - 1], v[j], v[j + 1], d, h);
    const double lag = (c + j - 2 + d) / m;
    if (h < CLARITY_MIN || std::fabs(lag - p.lag) > 0.01 * p.lag) return p;
    p.lag = lag;
    return p;
}

} // namespace

double nsdf(const float* x, int w, int tau) noexcept {
    if (tau < 0 || tau >= w) return 0.0;
    double r[4] = {0, 0, 0, 0}, m[4] = {0, 0, 0, 0};
    const int n = w - tau;
    int j = 0;
    for (; j + 4 <= n; j += 4)
        for (int k = 0; k < 4; ++k) {
            const double a = x[j + k], b = x[j + k + tau];
            r[k] += a * b;
            m[k] += a * a + b * b;
        }
    for (; j < n; ++j) {
        const double a = x[j], b = x[j + tau];
        r[0] += a * b;
        m[0] += a * a + b * b;
    }
    const double rs = r[0] + r[1] + r[2] + r[3], ms = m[0] + m[1] + m[2] + m[3];
    return ms > 0.0 ? 2.0 * rs / ms : 0.0;
}

Period findPeriod(const float* x, int w, int minLag, int maxLag, std::vector<double>& n) {
    Period out;
    minLag = std::max(minLag, 2);
    maxLag = std::min(maxLag, w - 2);
    if (!x || maxLag <= minLag) return out;
    n.assign(size_t(maxLag) + 2, 0.0);
    // m(tau), the energy of both overlapping parts, shrinks by two samples per lag.
    double m = 0.0;
    for (int j = 0; j < w; ++j) m += 2.0 * double(x[j]) * x[j];
    for (int tau = 0; tau <= maxLag + 1; ++tau) {
        double r[4] = {0, 0, 0, 0};
        const int len = w - tau;
        int j = 0;
        for (; j + 4 <= len; j += 4)
            for (int k = 0; k < 4; ++k) r[k] += double(x[j + k]) * x[j + k + tau];
        for (; j < len; ++j) r[0] += double(x[j]) * x[j + tau];
        n[size_t(tau)] = m > 0.0 ? 2.0 * (r[0] + r[1] + r[2] + r[3]) / m : 0.0;
        m -= double(x[w - tau - 1]) * x[w - tau - 1] + double(x[tau]) * x[tau];
    }
    // Key maxima: the highest point of each positive lobe after the one around lag 0.
    int tau = 1;
    while (tau <= maxLag && n[size_t(tau)] > 0.0) ++tau;
    int keys[64];
    int count = 0;
    double best = 0.0;
    while (tau <= maxLag && count < 64) {
        while (tau <= maxLag && n[size_t(tau)] <= 0.0) ++tau;
        if (tau > maxLag) break;
        int k = tau;
        for (; tau <= maxLag && n[size_t(tau)] > 0.0; ++tau)
            if (n[size_t(tau)] > n[size_t(k)]) k = tau;
        if (k == maxLag) break; // cut off by the range: its top is not known
        if (k >= minLag) {
            keys[count++] = k;
            best = std::max(best, n[size_t(k)]);
        }
    }
    for (int i = 0; i < count; ++i) {
        const size_t k = size_t(keys[i]);
        if (n[k] < KEY_SHARE * best) continue;
        double d, h;
        vertex(n[k - 1], n[k], n[k + 1], d, h);
        out.lag = double(k) + d;
        out.clarity = std::min(h, 1.0);
        out.valid = out.clarity >= CLARITY_MIN;
        break;
    }
    return out;
}

void PitchTracker::reset(double sampleRate) {
    fs_ = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
    factor_ = std::max(1, int(fs_ / ANALYSIS_MIN_HZ));
    fd_ = fs_ / factor_;
    // Butterworth low-pass of sixth order as three biquads (cookbook form).
    const double fc = std::min(BAND_HZ, 0.3 * fd_);
    const double w0 = 2.0 * PI * fc / fs_, cw = std::cos(w0), sw = std::sin(w0);
    const double q[3] = {0.5176380902050415, 0.7071067811865476, 1.9318516525781366};
    for (int i = 0; i < 3; ++i) {
        const double alpha = sw / (2.0 * q[i]), a0 = 1.0 + alpha;
        Biquad& b = lp_[i];
        b.b0 = b.b2 = (1.0 - cw) / 2.0 / a0;
        b.b1 = (1.0 - cw) / a0;
        b.a1 = -2.0 * cw / a0;
        b.a2 = (1.0 - alpha) / a0;
        b.z1 = b.z2 = 0.0;
    }
    dcX_ = dcY_ = 0.0;
    dcR_ = std::exp(-2.0 * PI * DC_HZ / fd_);
    window_ = int(std::lround(WINDOW_S * fd_));
    hop_ = std::max(1, int(std::lround(HOP_S * fd_)));
    minLag_ = int(std::floor(fd_ / HIGHEST_HZ));
    maxLag_ = int(std::ceil(fd_ / LOWEST_HZ));
    hist_.assign(size_t(window_), 0.0f);
    win_.assign(size_t(window_), 0.0f);
    head_ = filled_ = 0;
    phase_ = sinceHop_ = 0;
    analyses_ = 0;
    last_ = {};
    shown_ = false;
    shownHz_ = 0.0;
    run_.clear();
    candidate_ = false;
    missing_ = 0;
}

void PitchTracker::push(const float* x, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        double y = std::isfinite(x[i]) ? double(x[i]) : 0.0;
        for (Biquad& b : lp_) y = b.run(y);
        if (++phase_ < factor_) continue;
        phase_ = 0;
        const double d = y - dcX_ + dcR_ * dcY_;
        dcX_ = y;
        dcY_ = std::fabs(d) < 1e-30 ? 0.0 : d; // no denormals after a long silence
        hist_[head_] = float(d);
        head_ = (head_ + 1) % hist_.size();
        filled_ = std::min(filled_ + 1, hist_.size());
        if (++sinceHop_ >= hop_) {
            sinceHop_ = 0;
            analyse();
        }
    }
    for (Biquad& b : lp_) {
        if (std::fabs(b.z1) < 1e-30) b.z1 = 0.0;
        if (std::fabs(b.z2) < 1e-30) b.z2 = 0.0;
    }
}

void PitchTracker::analyse() {
    ++analyses_;
    Period p;
    if (filled_ == hist_.size()) {
        std::rotate_copy(hist_.begin(), hist_.begin() + long(head_), hist_.end(), win_.begin());
        double e = 0.0;
        for (float v : win_) e += double(v) * v;
        if (e >= GATE_RMS * GATE_RMS * window_) {
            p = findPeriod(win_.data(), window_, minLag_, maxLag_, curve_);
            if (p.valid) p = refine(win_.data(), window_, p);
        }
    }
    last_ = p;
    accept(p);
}

void PitchTracker::accept(const Period& p) {
    if (!p.valid) {
        if (++missing_ * hopSeconds() >= HOLD_S - 1e-9) {
            shown_ = false;
            run_.clear();
            candidate_ = false;
        }
        return;
    }
    missing_ = 0;
    const double cents = 1200.0 * std::log2(fd_ / p.lag);
    const auto mean = [this] { return std::accumulate(run_.begin(), run_.end(), 0.0) / double(run_.size()); };
    if (shown_ && std::fabs(cents - mean()) < AGREE_CENTS) {
        run_.push_back(cents);
        if (run_.size() > RUN_MAX) run_.erase(run_.begin());
        shownHz_ = std::exp2(mean() / 1200.0);
        candidate_ = false;
        return;
    }
    // A different pitch shows once a second estimate confirms it: one stray window
    // (an attack, a string touched) does not move the display.
    if (candidate_ && std::fabs(cents - candidateCents_) < AGREE_CENTS) {
        run_.assign({candidateCents_, cents});
        shown_ = true;
        shownHz_ = std::exp2(mean() / 1200.0);
        candidate_ = false;
        return;
    }
    candidate_ = true;
    candidateCents_ = cents;
}

Note noteOf(double hz, double refA4) {
    static const char* const NAMES[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    Note n;
    if (!(hz > 0.0) || !(refA4 > 0.0)) return n;
    const double m = 69.0 + 12.0 * std::log2(hz / refA4);
    n.midi = int(std::lround(m));
    n.cents = 100.0 * (m - n.midi);
    n.name = NAMES[((n.midi % 12) + 12) % 12];
    n.octave = int(std::floor(n.midi / 12.0)) - 1;
    return n;
}

} // namespace tune
