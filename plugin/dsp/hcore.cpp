// The amp engine: control smoothing, preamp runner, power-amp clipper and speaker filters.
#include "plugin/dsp/hcore.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "plugin/dsp/amp_circuit.h"
#include "plugin/dsp/power_amp.h"

namespace q729 {

namespace {

// s-domain designs, ascending powers of s.
// Vented box (Thiele): Ts = 1/(2π·34.2 Hz), Tb = 1/(2π·50 Hz), Qts 0.34, QL 7, α = 56/13.
constexpr double BOX_NUM[5] = {0, 0, 0, 0, 2.1942611091199713e-10};
constexpr double BOX_DEN[5] = {1.0, 0.01414194401701212, 8.165862157705583e-05,
                               1.485283094480904e-07, 2.1942611091199713e-10};
// Voice coil: 1/(1 + s·Le/Re), 0.33 mH over 6.15 Ω.
constexpr double CONE_NUM[2] = {1.0, 0.0};
constexpr double CONE_DEN[2] = {1.0, 5.365853658536585e-05};
// Low-pass at 4 kHz, Q 0.7.
constexpr double HF_NUM[3] = {631654681.6697189, 0, 0};
constexpr double HF_DEN[3] = {631654681.6697189, 35903.916041026205, 1.0};
// High-pass, τ = 17.6 ms.
constexpr double PAHP_NUM[2] = {0.0, 0.0176};
constexpr double PAHP_DEN[2] = {1.0, 0.0176};
// Gain shelf: 19 at DC rising to 199.
constexpr double PAGAIN_NUM[2] = {19.0, 1.9899999999999998};
constexpr double PAGAIN_DEN[2] = {1.0, 0.01};

// Moves v toward target by at most `step`, never past it.
inline double ramp(double v, double target, double step) noexcept {
    const double d = target - v;
    if (d > step) return v + step;
    if (d < -step) return v - step;
    return target;
}

} // namespace

HCore::HCore(double rate)
    : fs(rate),
      box(IirFilter::design(4, BOX_NUM, BOX_DEN, rate)),
      cone(IirFilter::design(1, CONE_NUM, CONE_DEN, rate)),
      hf(IirFilter::design(2, HF_NUM, HF_DEN, rate)),
      paHp(IirFilter::design(1, PAHP_NUM, PAHP_DEN, rate)),
      paGain(IirFilter::design(1, PAGAIN_NUM, PAGAIN_DEN, rate)),
      glide_(1.0 - std::exp(-256.0 / (0.015 * rate))) {
    runner.fadeLen = CTL_STEP;
}

void HCore::rebuild(bool crossfade) {
    net_.describe(parts, cur, fs);
    net_.net.compileInto(sys_, work_, "o");
    runner.set(sys_, 1.0, crossfade);
}

void HCore::setTarget(const HParts& p, const HSetting& setting) {
    if (!haveParts) {
        tgt = setting;
        parts = p;
        cur = setting;
        haveParts = true;
        rebuild(true); // on the empty runner this starts without a fade
        return;
    }
    tgt = setting;
    if (std::memcmp(&p, &parts, sizeof(HParts)) == 0) return; // block() glides cur toward tgt
    const size_t nOld = static_cast<size_t>(runner.n);
    gOld_.assignZeros(nOld);
    for (size_t i = 0; i < nOld; ++i) gOld_[i] = runner.cur.G[i];
    parts = p;
    rebuild(false);
    if (static_cast<size_t>(runner.n) == nOld) {
        runner.fading = false;
        runner.pos = 1.0;
        // s = G·vc - i_c: keep each capacitor's voltage and current across its new value.
        for (size_t i = 0; i < nOld; ++i)
            runner.s[i] += 0.5 * (runner.cur.G[i] - gOld_[i]) * runner.vc[i];
    }
}

void HCore::clearSignal() noexcept {
    runner.reset();
    box.reset();
    cone.reset();
    hf.reset();
    paHp.reset();
    paGain.reset();
    paPeak = 0.0;
    paMix = spkMix = levelNow = -1.0;
}

void HCore::restart() {
    if (!haveParts) return;
    cur = tgt;
    rebuild(false);
    clearSignal();
    inGainNow = tgt.inGain;
}

void HCore::settle() {
    if (!haveParts) return;
    const bool moved = cur.treble != tgt.treble || cur.bass != tgt.bass || cur.middle != tgt.middle ||
                       cur.volume != tgt.volume ||
                       !std::equal(std::begin(cur.eq), std::end(cur.eq), std::begin(tgt.eq));
    cur = tgt;
    if (moved) rebuild(false);
    // paGain is linear in levelNow·inGainNow, so its state scales with their ratio.
    const double before = levelNow * inGainNow;
    const double ratio = (tgt.level * tgt.inGain) / before;
    if (levelNow > 0.0 && std::isfinite(ratio))
        for (double& z : paGain.z) z *= ratio;
    inGainNow = tgt.inGain;
    levelNow = tgt.level;
    paMix = tgt.powerAmp ? 1.0 : 0.0;
    spkMix = tgt.speaker ? 1.0 : 0.0;
}

bool HCore::smoothControls() noexcept {
    double* c[9] = {&cur.treble, &cur.bass, &cur.middle, &cur.volume,
                    &cur.eq[0], &cur.eq[1], &cur.eq[2], &cur.eq[3], &cur.eq[4]};
    const double t[9] = {tgt.treble, tgt.bass, tgt.middle, tgt.volume,
                         tgt.eq[0], tgt.eq[1], tgt.eq[2], tgt.eq[3], tgt.eq[4]};
    bool moved = false;
    for (int k = 0; k < 9; ++k) {
        const double d = t[k] - *c[k];
        if (d == 0.0) continue;        // a NaN difference counts as a change and snaps
        *c[k] = std::fabs(d) > 1e-5 ? *c[k] + d * glide_ : t[k];
        moved = true;
    }
    return moved;
}

void HCore::block(float* buf, int count) noexcept {
    if (!haveParts) {
        std::fill(buf, buf + std::max(count, 0), 0.0f);
        return;
    }
    const double step = 1.0 / (0.02 * fs);
    const double k20 = 1.0 - std::exp(-step);
    const double pa = tgt.powerAmp ? 1.0 : 0.0;
    const double sp = tgt.speaker ? 1.0 : 0.0;
    if (paMix < 0.0) paMix = pa;
    if (spkMix < 0.0) spkMix = sp;
    if (levelNow < 0.0) levelNow = tgt.level;

    alignas(64) double pre[CTL_STEP];
    int i = 0;
    while (i < count) {
        if (++ctlCount > CTL_STEP - 1) {
            ctlCount = 0;
            if (smoothControls()) {
                try {
                    rebuild(true);
                } catch (...) {
                    // Cannot happen once the first build has sized the storage; keep the
                    // running system rather than fail the block.
                }
            }
        }
        // Up to the next control step the preamp runs as one stretch.
        const int len = std::min(count - i, CTL_STEP - ctlCount);
        const int ctlAtStart = ctlCount;
        ctlCount += len - 1;
        for (int t = 0; t < len; ++t) {
            const float v = buf[i + t];
            if (!(std::fabs(v) <= FLT_MAX)) {  // NaN or infinite input counts as silence
                buf[i + t] = 0.0f;
                pre[t] = 0.0;
            } else {
                pre[t] = v;
            }
        }
        runner.run(pre, pre, len);

        for (int t = 0; t < len; ++t) {
            inGainNow = ramp(inGainNow, tgt.inGain, step);
            paMix = ramp(paMix, pa, step);
            spkMix = ramp(spkMix, sp, step);
            levelNow += (tgt.level - levelNow) * k20;

            const double D = pre[t] * inGainNow;
            double E = paGain.step(levelNow * D * 8.15);
            if (paMix > 0.0) {
                const double drive = std::fabs(E);
                if (drive > paPeak) paPeak = drive;
                E = paHp.step(clip42(E)) / 48.0;
                if (paMix < 1.0) E = (E - D) * paMix + D;
            } else {
                paHp.step(0.0);
                E = D;
            }
            const double S = hf.step(cone.step(box.step(E)));
            double out;
            if (spkMix >= 1.0) out = S;
            else if (spkMix > 0.0) out = (S - E) * spkMix + E;
            else out = E;

            // Judged after the conversion: a double beyond the float range would be infinite.
            if (!(std::fabs(out) <= FLT_MAX)) {
                clearSignal();
                std::fill(buf + i + t, buf + count, 0.0f);
                ctlCount = ctlAtStart + t;
                return;
            }
            buf[i + t] = -static_cast<float>(out); // the amplifier inverts polarity
        }
        i += len;
    }
}

} // namespace q729
