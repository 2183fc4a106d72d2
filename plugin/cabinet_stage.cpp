// The cabinet stage. The engines' output x becomes (1 - w)·x + w·IR(x), w gliding linearly
// over FADE_S (equal gain: model and IR are matched in level); IR(x) is the convolution,
// times the IR's loudness match and the user's level, through the optional cuts. A new IR
// fades in over the old one the same way. At rest with the IR chosen and both cuts off the
// output is the convolution times one gain: nothing else touches it.
#include "plugin/cabinet_stage.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double FADE_S = 0.025;          // model <-> IR and old IR -> new IR
// A new IR is fed this long (or its length, if shorter) before it is heard: started from
// silence, its first output would be the response to a note switched on abruptly.
constexpr double WARM_S = 0.25;
constexpr double LEVEL_GLIDE_S = 0.02;    // the user's IR level, linear in gain
constexpr double CUT_GLIDE_S = 0.02;      // cutoff glide time constant (log frequency)
constexpr uint32_t CUT_STEP = 16;         // frames between cutoff updates
constexpr double LOW_CUT_OFF = 20.0;      // the parameters' off ends
constexpr double HIGH_CUT_OFF = 20000.0;

double toward(double v, double target, double step) noexcept {
    if (v < target) return std::min(v + step, target);
    return std::max(v - step, target);
}

} // namespace

CabinetStage::CabinetStage() {
    for (auto& r : retired_) r.store(nullptr);
}

CabinetStage::~CabinetStage() {
    delete offered_.exchange(nullptr);
    collect();
    delete cur_;
    delete old_;
}

void CabinetStage::offer(std::unique_ptr<PreparedIr> ir) {
    delete offered_.exchange(ir.release(), std::memory_order_acq_rel);
    collect();
}

void CabinetStage::collect() {
    for (auto& r : retired_) delete r.exchange(nullptr, std::memory_order_acq_rel);
}

void CabinetStage::install(std::unique_ptr<PreparedIr> ir) {
    delete offered_.exchange(nullptr);
    collect();
    delete old_;
    old_ = nullptr;
    delete cur_;
    cur_ = ir.release();
    if (cur_) { // the sides a half grid apart, as take() sets them
        cur_->side[0].setPhase(32);
        cur_->side[1].setPhase(96);
    }
    swap_ = 1.0;
    warm_ = 0;
    jumpNext_ = true;
}

void CabinetStage::retire(PreparedIr* ir) noexcept {
    if (!ir) return;
    for (auto& r : retired_) {
        PreparedIr* empty = nullptr;
        if (r.compare_exchange_strong(empty, ir, std::memory_order_acq_rel)) return;
    }
    // Cannot happen: take() holds an offer back while no slot is free.
}

void CabinetStage::take(double fs) noexcept {
    if (old_) return; // one change at a time: the offer waits
    if (!offered_.load(std::memory_order_acquire)) return;
    bool slot = false;
    for (auto& r : retired_) slot |= r.load(std::memory_order_acquire) == nullptr;
    if (!slot) return;
    PreparedIr* next = offered_.exchange(nullptr, std::memory_order_acq_rel);
    if (!next) return;
    if (next->fs != fs) { // made for a rate the instance no longer runs at
        retire(next);
        return;
    }
    if (cur_ && cur_->channels > 0) {
        old_ = cur_; // heard until the new one has warmed up and faded in
        swap_ = 0.0;
    } else {
        retire(cur_);
        swap_ = 1.0;
    }
    cur_ = next;
    // Each convolver's transforms fall at the ends of its 128-frame grid. The ones that run
    // together (both sides, old and new while one fades in) take phases 32 frames apart, so
    // a call of 32 frames carries the block-end work of one of them at most.
    const size_t base = old_ ? old_->side[0].phase() : 0;
    cur_->side[0].setPhase(base + 32);
    cur_->side[1].setPhase(base + 96);
    cur_->mid.setPhase((old_ ? old_->mid.phase() : 0) + 64);
    const size_t len = std::max(cur_->side[0].length(), std::max(cur_->side[1].length(), cur_->mid.length()));
    warm_ = cur_->channels > 0 ? uint32_t(std::min(double(len), WARM_S * fs)) : 0;
}

void CabinetStage::jump(bool clear) noexcept {
    jumpNext_ = true;
    if (!clear) return;
    for (PreparedIr* ir : {cur_, old_})
        if (ir) {
            for (auto& c : ir->side) c.reset();
            ir->mid.reset();
        }
    low_ = Cut{};
    high_ = Cut{};
}

void CabinetStage::convolve(PreparedIr* ir, const float* x0, const float* x1, float* y0, float* y1, uint32_t n,
                            bool stereo) noexcept {
    if (!ir || ir->channels == 0) {
        std::fill(y0, y0 + n, 0.0f);
        if (stereo) std::fill(y1, y1 + n, 0.0f);
        return;
    }
    if (stereo) {
        ir->side[0].process(x0, y0, n);
        ir->side[1].process(x1, y1, n);
        const float g = float(ir->gain);
        for (uint32_t i = 0; i < n; ++i) {
            y0[i] *= g;
            y1[i] *= g;
        }
    } else {
        const bool mid = ir->channels == 2;
        (mid ? ir->mid : ir->side[0]).process(x0, y0, n);
        const float g = float(mid ? ir->gainMid : ir->gain);
        for (uint32_t i = 0; i < n; ++i) y0[i] *= g;
    }
}

void CabinetStage::design(Cut& c, double fs) noexcept {
    const double g = std::tan(M_PI * std::min(c.hz, 0.45 * fs) / fs);
    const double k = std::sqrt(2.0); // Butterworth: 12 dB per octave, no bump
    c.a1 = 1.0 / (1.0 + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
}

void CabinetStage::runCut(Cut& c, bool high, float* y0, float* y1, uint32_t n, bool stereo, double targetHz, bool on,
                          double fs) noexcept {
    const double mixStep = 1.0 / (FADE_S * fs);
    if (!on && c.mix == 0.0) {
        c.ic1[0] = c.ic1[1] = c.ic2[0] = c.ic2[1] = 0.0; // bypassed: starts clean when it comes back
        c.hz = targetHz;
        return;
    }
    if (c.mix == 0.0) c.hz = targetHz; // coming in: at its frequency at once, faded in
    const double k = std::sqrt(2.0);
    const double glide = 1.0 - std::exp(-double(CUT_STEP) / (CUT_GLIDE_S * fs));
    float* ys[2] = {y0, y1};
    for (uint32_t s = 0; s < n; s += CUT_STEP) {
        const uint32_t e = std::min(n, s + CUT_STEP);
        if (on) c.hz = std::exp(std::log(c.hz) + (std::log(targetHz) - std::log(c.hz)) * glide);
        design(c, fs);
        double mix = c.mix;
        for (int ch = 0; ch < (stereo ? 2 : 1); ++ch) {
            mix = c.mix;
            double ic1 = c.ic1[ch], ic2 = c.ic2[ch];
            float* y = ys[ch];
            for (uint32_t i = s; i < e; ++i) {
                const double x = y[i];
                const double v3 = x - ic2;
                const double v1 = c.a1 * ic1 + c.a2 * v3;
                const double v2 = ic2 + c.a2 * ic1 + c.a3 * v3;
                ic1 = 2.0 * v1 - ic1;
                ic2 = 2.0 * v2 - ic2;
                const double f = high ? v2 : x - k * v1 - v2; // high cut: low-pass; low cut: high-pass
                mix = toward(mix, on ? 1.0 : 0.0, mixStep);
                y[i] = float(x + (f - x) * mix);
            }
            c.ic1[ch] = ic1;
            c.ic2[ch] = ic2;
        }
        c.mix = mix;
    }
}

bool CabinetStage::run(float* s0, float* s1, uint32_t n, bool stereo, bool useIr, double levelDb, double lowCutHz,
                       double highCutHz, double fs) noexcept {
    const bool readyBefore = hasIr();
    const bool lowOn = lowCutHz > LOW_CUT_OFF;
    const bool highOn = highCutHz < HIGH_CUT_OFF;
    const double levelTarget = std::pow(10.0, levelDb / 20.0);
    if (jumpNext_) {
        jumpNext_ = false;
        warm_ = 0;
        if (old_ && cur_ && cur_->channels > 0) {
            retire(old_);
            old_ = nullptr;
        }
        swap_ = 1.0;
        wIr_ = useIr && hasIr() ? 1.0 : 0.0;
        level_ = levelTarget;
        low_.mix = lowOn ? 1.0 : 0.0;
        low_.hz = lowCutHz;
        high_.mix = highOn ? 1.0 : 0.0;
        high_.hz = highCutHz;
    }
    const bool fed = cur_ && cur_->channels > 0;
    if (!fed && !old_) {
        wIr_ = 0.0;
        return readyBefore != hasIr(); // no IR: the engines' output as it is, untouched
    }
    // A loaded IR is always fed, heard or not, so choosing it never starts it from silence.
    float* ir0 = a_[0];
    float* ir1 = a_[1];
    convolve(cur_, s0, s1, ir0, ir1, n, stereo);
    const double step = 1.0 / (FADE_S * fs);
    if (warm_ > 0) warm_ = warm_ > n ? warm_ - n : 0;
    const double wTarget = useIr && hasIr() ? 1.0 : 0.0;
    if (old_) {
        convolve(old_, s0, s1, b_[0], b_[1], n, stereo);
        if (!fed) {
            // Unloaded: the old IR plays on while the model fades in, then goes.
            std::copy(b_[0], b_[0] + n, ir0);
            if (stereo) std::copy(b_[1], b_[1] + n, ir1);
            if (wIr_ == 0.0 && wTarget == 0.0) {
                retire(old_);
                old_ = nullptr;
            }
        } else if (warm_ > 0) {
            std::copy(b_[0], b_[0] + n, ir0); // still the old one heard
            if (stereo) std::copy(b_[1], b_[1] + n, ir1);
        } else {
            double sw = swap_;
            for (uint32_t i = 0; i < n; ++i) {
                sw = std::min(1.0, sw + step);
                ir0[i] = float(sw * ir0[i] + (1.0 - sw) * b_[0][i]);
                if (stereo) ir1[i] = float(sw * ir1[i] + (1.0 - sw) * b_[1][i]);
            }
            swap_ = sw;
            if (swap_ >= 1.0) {
                retire(old_);
                old_ = nullptr;
            }
        }
    }
    if (wIr_ == 0.0 && wTarget == 0.0) return readyBefore != hasIr(); // fed, not heard
    if (level_ == levelTarget) {
        if (level_ != 1.0) {
            const float g = float(level_);
            for (uint32_t i = 0; i < n; ++i) ir0[i] *= g;
            if (stereo)
                for (uint32_t i = 0; i < n; ++i) ir1[i] *= g;
        }
    } else {
        const double k = 1.0 - std::exp(-1.0 / (LEVEL_GLIDE_S * fs));
        double l = level_;
        for (uint32_t i = 0; i < n; ++i) {
            l += (levelTarget - l) * k;
            if (std::fabs(levelTarget - l) <= 1e-7 * levelTarget) l = levelTarget; // settled: exact from here
            ir0[i] = float(ir0[i] * l);
            if (stereo) ir1[i] = float(ir1[i] * l);
        }
        level_ = l;
    }
    runCut(low_, false, ir0, ir1, n, stereo, lowOn ? lowCutHz : LOW_CUT_OFF, lowOn, fs);
    runCut(high_, true, ir0, ir1, n, stereo, highOn ? highCutHz : HIGH_CUT_OFF, highOn, fs);
    if (wIr_ == 1.0 && wTarget == 1.0) {
        std::copy(ir0, ir0 + n, s0);
        if (stereo) std::copy(ir1, ir1 + n, s1);
        return readyBefore != hasIr();
    }
    double w = wIr_;
    for (uint32_t i = 0; i < n; ++i) {
        w = toward(w, wTarget, step);
        s0[i] = float((1.0 - w) * s0[i] + w * ir0[i]);
        if (stereo) s1[i] = float((1.0 - w) * s1[i] + w * ir1[i]);
    }
    wIr_ = w;
    return readyBefore != hasIr();
}
