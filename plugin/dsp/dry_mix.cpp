// The DI blend and the bypass cross-fade.
#include "plugin/dsp/dry_mix.h"

#include <algorithm>
#include <cmath>

namespace q729 {

namespace {

constexpr double BLEND_GLIDE_S = 0.02; // the output level's glide
// Closer than this the glide lands on its target: at 100 % the output is the amp's, exactly.
constexpr double BLEND_SNAP = 1e-6;

} // namespace

void DryMix::setTarget(double blendPercent, bool bypass, bool levelTrue) noexcept {
    wTarget_ = std::clamp(blendPercent / 100.0, 0.0, 1.0);
    if (!(wTarget_ == wTarget_)) wTarget_ = 1.0; // NaN: all amp
    byTarget_ = bypass ? 1.0 : 0.0;
    after_ = levelTrue;
}

void DryMix::jump() noexcept {
    w_ = -1.0;
    by_ = -1.0;
    k_ = 1.0; // a restart or a state load is heard at once: nothing glides
}

void DryMix::mix(float* a, const float* da, float* b, const float* db, uint32_t n, double fs, double& kNow,
                 double kTo) noexcept {
    double w = w_, k = kNow;
    const double step = 1.0 - std::exp(-1.0 / (BLEND_GLIDE_S * fs));
    for (uint32_t i = 0; i < n; ++i) {
        if (w != wTarget_) {
            w += (wTarget_ - w) * step;
            if (std::fabs(wTarget_ - w) < BLEND_SNAP) w = wTarget_;
        }
        if (k != kTo) {
            k += (kTo - k) * step;
            if (std::fabs(kTo - k) < BLEND_SNAP) k = kTo;
        }
        const double dry = (1.0 - w) * k;
        a[i] = float(w * double(a[i]) + dry * double(da[i]));
        if (b) b[i] = float(w * double(b[i]) + dry * double(db[i]));
    }
    w_ = w;
    kNow = k;
}

void DryMix::blend(float* a, const float* da, float* b, const float* db, uint32_t n, double fs) noexcept {
    if (w_ < 0.0) w_ = wTarget_;
    k_ = -1.0; // should the level-true blend follow, it starts where this one leaves the clean part
    if (w_ == 1.0 && wTarget_ == 1.0) return;
    double k = DI_GAIN;
    mix(a, da, b, db, n, fs, k, DI_GAIN);
}

void DryMix::blendAfterLevel(float* a, const float* da, float* b, const float* db, uint32_t n, double fs,
                             double fromGain) noexcept {
    if (w_ < 0.0) w_ = wTarget_;
    if (w_ == 1.0 && wTarget_ == 1.0) {
        k_ = 1.0; // nothing of the clean part is heard: no glide to finish
        return;
    }
    if (k_ < 0.0) k_ = fromGain;
    mix(a, da, b, db, n, fs, k_, 1.0);
}

void DryMix::bypass(float* a, const float* da, float* b, const float* db, uint32_t n, double fs) noexcept {
    if (by_ < 0.0) by_ = byTarget_;
    if (by_ == 0.0 && byTarget_ == 0.0) return;
    if (by_ == 1.0 && byTarget_ == 1.0) {
        std::copy(da, da + n, a);
        if (b) std::copy(db, db + n, b);
        return;
    }
    const double step = 1.0 / (BYPASS_FADE_S * fs);
    double x = by_;
    for (uint32_t i = 0; i < n; ++i) {
        x = byTarget_ > x ? std::min(x + step, byTarget_) : std::max(x - step, byTarget_);
        a[i] = float(double(a[i]) + (double(da[i]) - double(a[i])) * x);
        if (b) b[i] = float(double(b[i]) + (double(db[i]) - double(b[i])) * x);
    }
    by_ = x;
}

} // namespace q729
