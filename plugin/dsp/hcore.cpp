// The amp engine: control smoothing, preamp runner, power-amp clipper and speaker filters.
#include "plugin/dsp/hcore.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "plugin/dsp/amp_circuit.h"
#include "plugin/dsp/iir_pair.h"
#include "plugin/dsp/modal_worker.h"

namespace q729 {

namespace {

// s-domain designs, ascending powers of s.
// Vented box (Thiele): Ts = 1/(2π·34.2 Hz), Tb = 1/(2π·50 Hz), Qts 0.34, QL 7, α = 56/13:
//   s⁴·2.1942611091199713e-10 / (1 + 0.01414194401701212·s + 8.165862157705583e-05·s²
//                                 + 1.485283094480904e-07·s³ + 2.1942611091199713e-10·s⁴),
// run as two second-order high-passes, one per pole pair (21.4 Hz, Q 0.60 and 80.1 Hz,
// Q 1.11): as one fourth-order recursion its poles sit so close to z = 1 at high rates that
// rounding in its states reaches the output some 100 dB down at 192 kHz. The two
// denominators multiply back to the one above within 3e-16.
constexpr double BOX_LO_NUM[3] = {0, 0, 5.5531955270884694e-05};
constexpr double BOX_LO_DEN[3] = {1.0, 0.012345754220923164, 5.5531955270884694e-05};
constexpr double BOX_HI_NUM[3] = {0, 0, 3.9513485495267965e-06};
constexpr double BOX_HI_DEN[3] = {1.0, 0.0017961897960889553, 3.9513485495267965e-06};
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
// Clipper volts per unit of preamp output and of input scale in the bass's band: the 8.15
// ahead of the shelf times the shelf's gain above its pole. Dividing the clipped volts by it
// (and by the input scale) puts the power amp's output back at the preamp's scale; what
// is left of the board below the knee is its own response: the shelf's fall toward 19 and
// the high-pass after the clipper, -0.8 dB at 41 Hz, -1.4 dB at 31 Hz, within 0.1 dB from
// 120 Hz up.
constexpr double PA_DRIVE_GAIN = 8.15 * 199.0;
// Legacy output scale: the clipper's volts over 48, so 42 V sits near full scale.
constexpr double PA_VOLTS_PER_FULL_SCALE = 48.0;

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
      boxLo(IirFilter::design(2, BOX_LO_NUM, BOX_LO_DEN, rate)),
      boxHi(IirFilter::design(2, BOX_HI_NUM, BOX_HI_DEN, rate)),
      cone(IirFilter::design(1, CONE_NUM, CONE_DEN, rate)),
      hf(IirFilter::design(2, HF_NUM, HF_DEN, rate)),
      paHp(IirFilter::design(1, PAHP_NUM, PAHP_DEN, rate)),
      paGain(IirFilter::design(1, PAGAIN_NUM, PAGAIN_DEN, rate)),
      glide_(1.0 - std::exp(-256.0 / (0.015 * rate))) {
    runner.fadeLen = CTL_STEP;
}

namespace {

// The preamp is built from the pots and sliders alone.
bool sameCircuit(const HSetting& s, const HSetting& b) noexcept {
    return s.treble == b.treble && s.bass == b.bass && s.middle == b.middle && s.volume == b.volume &&
           std::equal(std::begin(s.eq), std::end(s.eq), std::begin(b.eq));
}

} // namespace

bool HCore::builtFrom(const HParts& p, const HSetting& s, double rate) const noexcept {
    return builtValid_ && rate == fs && std::memcmp(&p, &builtParts_, sizeof(HParts)) == 0 &&
           sameCircuit(s, builtSetting_);
}

// A compile on the worker's thread: its own netlist, work storage and result, sized on the
// main thread by a first compile, so the worker allocates nothing either.
struct HCore::CompileTask final : aor::WorkerTask {
    HNet net;
    aor::LinWork work;
    aor::LinSys sys;
    HParts parts{};
    HSetting setting{};
    double fs = 0.0;
    bool ok = false;

    void run() noexcept override {
        try {
            net.describe(parts, setting, fs);
            net.net.compileInto(sys, work, "o");
            ok = true;
        } catch (...) {
            ok = false;
        }
    }
};

HCore::~HCore() = default;

bool HCore::attachCompiler(aor::ModalWorker& w) {
    if (!haveParts) return false;
    auto t = std::make_unique<CompileTask>();
    t->parts = parts;
    t->setting = cur;
    t->fs = fs;
    t->run();
    if (!t->ok || !w.add(*t)) return false;
    task_ = std::move(t);
    return true;
}

void HCore::queueCompile(const HSetting& s) noexcept {
    CompileTask& t = *task_;
    int st = t.state.load(std::memory_order_acquire);
    const bool same = std::memcmp(&t.parts, &parts, sizeof(HParts)) == 0 && sameCircuit(t.setting, s);
    if ((st == aor::ModalJob::QUEUED || st == aor::ModalJob::DONE) && same) return; // asked already
    if (st == aor::ModalJob::QUEUED && t.state.compare_exchange_strong(st, aor::ModalJob::FREE,
                                                                       std::memory_order_acquire))
        st = aor::ModalJob::FREE;      // taken back before the worker started on it
    if (st != aor::ModalJob::FREE && st != aor::ModalJob::DONE) return; // busy: ask again later
    t.parts = parts;
    t.setting = s;
    t.fs = fs;
    t.state.store(aor::ModalJob::QUEUED, std::memory_order_release);
    t.worker->wake();
}

void HCore::takeCompiled() noexcept {
    CompileTask& t = *task_;
    int st = t.state.load(std::memory_order_acquire);
    if (st == aor::ModalJob::QUEUED) {
        t.state.compare_exchange_strong(st, aor::ModalJob::FREE, std::memory_order_acquire);
        return;                        // too late to wait for: compiled in place
    }
    if (st != aor::ModalJob::DONE) return;
    if (t.ok && t.fs == fs && std::memcmp(&t.parts, &parts, sizeof(HParts)) == 0) {
        std::swap(next_, t.sys);       // both sized by the same circuit: no allocation
        nextSetting_ = t.setting;
        nextValid_ = true;
    }
    t.state.store(aor::ModalJob::FREE, std::memory_order_relaxed);
}

void HCore::rebuild(bool crossfade) {
    if (task_ && task_->worker && !nextValid_) takeCompiled();
    const bool predicted = nextValid_ && sameCircuit(cur, nextSetting_);
    nextValid_ = false;                // a prediction serves the step it was made for only
    // A stereo pair glides both channels through the same settings: the second one takes
    // the system the first has just compiled (compiling is most of a rebuild's cost).
    if (twin_ && twin_->builtFrom(parts, cur, fs)) {
        runner.set(twin_->sys_, 1.0, crossfade);
        return;
    }
    if (predicted) {
        std::swap(sys_, next_);        // both sized by the same circuit: no allocation
        builtSetting_ = nextSetting_;
        builtParts_ = parts;
        builtValid_ = true;
        runner.set(sys_, 1.0, crossfade);
        return;
    }
    builtValid_ = false;               // until the compile below has filled sys_
    net_.describe(parts, cur, fs);
    net_.net.compileInto(sys_, work_, "o");
    builtParts_ = parts;
    builtSetting_ = cur;
    builtValid_ = true;
    runner.set(sys_, 1.0, crossfade);
}

void HCore::setTarget(const HParts& p, const HSetting& setting) {
    if (!haveParts) {
        tgt = setting;
        parts = p;
        cur = setting;
        haveParts = true;
        lineScale_ = setting.levelTrue; // no signal yet: the scale starts where it belongs
        rebuild(true); // on the empty runner this starts without a fade
        next_ = sys_;  // sized here, so compiling ahead never allocates
        // Decompose the still preamp here too (the owner's first call is made at
        // activation), so the first block does not, and the solver's storage is touched.
        runner.goModal();
        return;
    }
    tgt = setting;
    if (std::memcmp(&p, &parts, sizeof(HParts)) == 0) return; // block() glides cur toward tgt
    const size_t nOld = static_cast<size_t>(runner.n);
    gOld_.assignZeros(nOld);
    for (size_t i = 0; i < nOld; ++i) gOld_[i] = runner.cur.G[i];
    parts = p;
    rebuild(false);
    next_ = sys_;
    nextValid_ = false;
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
    boxLo.reset();
    boxHi.reset();
    cone.reset();
    hf.reset();
    paHp.reset();
    paGain.reset();
    paClip.reset();
    clipClear_ = true;
    paPeak = 0.0;
    paMix = spkMix = levelNow = -1.0;
    lineScale_ = tgt.levelTrue;        // nothing to convert: the high-pass is clear
    lineMix_ = 1.0;
}

void HCore::switchScale(bool glide) noexcept {
    if (lineScale_ == tgt.levelTrue) return;
    // The high-pass after the clipper holds volts on the old scale and output units on the new
    // one (its input there is the clipped drive times lineFactor): its memory changes units
    // with the scale, so what it remembers stays consistent with what comes next.
    double k;
    if (lineScale_) k = 1.0 / lineFactor(levelNow > 0.0 ? levelNow : tgt.level);
    else if (glide) k = 1.0 / PA_VOLTS_PER_FULL_SCALE; // the new scale glides in from the old
    else k = 1.0 / (tgt.level * PA_DRIVE_GAIN);
    if (std::isfinite(k) && k > 0.0)
        for (double& z : paHp.z) z *= k;
    lineScale_ = tgt.levelTrue;
    lineMix_ = glide && lineScale_ ? 0.0 : 1.0;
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
    // paGain is linear in levelNow·inGainNow, so its state scales with their ratio; the
    // clipper's is treated alike.
    const double before = levelNow * inGainNow;
    const double ratio = (tgt.level * tgt.inGain) / before;
    if (levelNow > 0.0 && std::isfinite(ratio)) {
        for (double& z : paGain.z) z *= ratio;
        paClip.scale(ratio);
    }
    switchScale(false); // before levelNow moves: the high-pass memory is in the old level's units
    inGainNow = tgt.inGain;
    levelNow = tgt.level;
    paMix = tgt.powerAmp ? 1.0 : 0.0;
    spkMix = tgt.speaker ? 1.0 : 0.0;
}

bool HCore::glideStep(HSetting& cs, const HSetting& ts, double glide) noexcept {
    double* c[9] = {&cs.treble, &cs.bass, &cs.middle, &cs.volume,
                    &cs.eq[0], &cs.eq[1], &cs.eq[2], &cs.eq[3], &cs.eq[4]};
    const double t[9] = {ts.treble, ts.bass, ts.middle, ts.volume,
                         ts.eq[0], ts.eq[1], ts.eq[2], ts.eq[3], ts.eq[4]};
    bool moved = false;
    for (int k = 0; k < 9; ++k) {
        const double d = t[k] - *c[k];
        if (d == 0.0) continue;        // a NaN difference counts as a change and snaps
        *c[k] = std::fabs(d) > 1e-5 ? *c[k] + d * glide : t[k];
        moved = true;
    }
    return moved;
}

bool HCore::smoothControls() noexcept { return glideStep(cur, tgt, glide_); }

void HCore::prepareNext() noexcept {
    if (nextValid_ || twin_ || !haveParts) return; // the first channel compiles for both
    HSetting s = cur;
    if (!glideStep(s, tgt, glide_)) return;
    if (task_ && task_->worker) {
        queueCompile(s);
        return;
    }
    // In place only once a glide runs: the call that brings a change does not also compile
    // (cold, after the controls rested).
    if (!gliding_) return;
    try {
        net_.describe(parts, s, fs);
        net_.net.compileInto(next_, work_, "o");
        nextSetting_ = s;
        nextValid_ = true;
    } catch (...) {
        // Cannot happen once next_ is sized; the control step then compiles in place.
    }
}

bool HCore::still() const noexcept {
    const double c[9] = {cur.treble, cur.bass, cur.middle, cur.volume,
                         cur.eq[0], cur.eq[1], cur.eq[2], cur.eq[3], cur.eq[4]};
    const double t[9] = {tgt.treble, tgt.bass, tgt.middle, tgt.volume,
                         tgt.eq[0], tgt.eq[1], tgt.eq[2], tgt.eq[3], tgt.eq[4]};
    for (int k = 0; k < 9; ++k)
        if (!(t[k] - c[k] == 0.0)) return false; // the test smoothControls makes
    return haveParts;
}

double HCore::tailLevel() noexcept {
    runner.syncState();                // the modal form leaves the states behind
    double m = 0.0, pre = 0.0;
    for (int i = 0; i < runner.n; ++i) {
        m = std::max(m, std::fabs(runner.vc[i]));
        pre += runner.cur.C[i] * runner.s[i];
    }
    m = std::max(m, runner.stateReach());
    for (const IirFilter* f : {&boxLo, &boxHi, &cone, &hf, &paHp, &paGain})
        for (double z : f->z) m = std::max(m, std::fabs(z));
    // The preamp's slowest modes leave a near-constant offset that the high-passes after the
    // clipper hide, but a hard-driven clipper chops it into the output: judge it where it
    // enters the clipper.
    const double offset = paGain.b[0] * std::max(levelNow, 0.0) * inGainNow * 8.15 * pre / runner.scale + paGain.z[0];
    return std::max(m, std::fabs(offset));
}

HCore::Ramps HCore::beginBlock() noexcept {
    Ramps r;
    r.step = 1.0 / (0.02 * fs);
    r.k20 = 1.0 - std::exp(-r.step);
    r.pa = tgt.powerAmp ? 1.0 : 0.0;
    r.sp = tgt.speaker ? 1.0 : 0.0;
    if (paMix < 0.0) paMix = r.pa;
    if (spkMix < 0.0) spkMix = r.sp;
    if (levelNow < 0.0) levelNow = tgt.level;
    switchScale(true); // a preset brought the new scale: glided in like the switches
    return r;
}

void HCore::endScaleGlide() noexcept {
    if (lineMix_ >= 1.0) return;
    const double level = levelNow > 0.0 ? levelNow : tgt.level;
    const double k = 1.0 / (level * PA_DRIVE_GAIN) / lineFactor(level);
    if (std::isfinite(k) && k > 0.0)
        for (double& z : paHp.z) z *= k;
    lineMix_ = 1.0;
}

double HCore::lineFactor(double level) const noexcept {
    if (lineMix_ >= 1.0) return 1.0 / (level * PA_DRIVE_GAIN);
    return (1.0 - lineMix_) / PA_VOLTS_PER_FULL_SCALE + lineMix_ / (level * PA_DRIVE_GAIN);
}

void HCore::toLineScale(double* clipped, const double* level, int len, double step) noexcept {
    int t = 0;
    for (; t < len && lineMix_ < 1.0; ++t) {
        lineMix_ = std::min(1.0, lineMix_ + step);
        clipped[t] *= lineFactor(level[t]);
    }
    for (; t < len; ++t) clipped[t] /= level[t] * PA_DRIVE_GAIN;
}

void HCore::readInput(float* buf, double* pre, int len) noexcept {
    for (int t = 0; t < len; ++t) {
        const float v = buf[t];
        if (!(std::fabs(v) <= FLT_MAX)) {  // NaN or infinite input counts as silence
            buf[t] = 0.0f;
            pre[t] = 0.0;
        } else {
            pre[t] = v;
        }
    }
}

[[gnu::always_inline]] inline bool HCore::output(double pre, float& slot, const Ramps& r) noexcept {
    inGainNow = ramp(inGainNow, tgt.inGain, r.step);
    paMix = ramp(paMix, r.pa, r.step);
    spkMix = ramp(spkMix, r.sp, r.step);
    levelNow += (tgt.level - levelNow) * r.k20;

    const double D = pre * inGainNow;
    paGain.stepN<1>(levelNow * D * 8.15); // the shelf keeps its state while the amp is off
    paHp.stepN<1>(0.0);
    const double E = D;
    const double S = hf.stepN<2>(cone.stepN<1>(boxHi.stepN<2>(boxLo.stepN<2>(E)))); // the orders designed above
    double out;
    if (spkMix >= 1.0) out = S;
    else if (spkMix > 0.0) out = (S - E) * spkMix + E;
    else out = E;

    // Judged after the conversion: a double beyond the float range would be infinite.
    if (!(std::fabs(out) <= FLT_MAX)) return false;
    slot = -static_cast<float>(out); // the amplifier inverts polarity
    return true;
}

// With the power amp in play the clipper runs over a whole stretch at once (its state then
// stays in registers): the drive first, then the clipper, then the rest of the chain.

// IirFilter::stepN with the states advanced from the old z[0] instead of from y: the same
// states, but each step of the recursion waits on one multiply-add instead of two. For the
// filters' local copies in the loops below, where the coefficient sums stay in registers.
template <int N>
[[gnu::always_inline]] inline double stepShort(IirFilter& f, double x) noexcept {
    const double z0 = f.z[0];
    const double y = f.b[0] * x + z0;
    for (int k = 0; k + 1 < N; ++k) f.z[k] = (f.b[k + 1] - f.a[k + 1] * f.b[0]) * x - f.a[k + 1] * z0 + f.z[k + 1];
    f.z[N - 1] = (f.b[N] - f.a[N] * f.b[0]) * x - f.a[N] * z0;
    return y;
}

// The per-sample state of the drive, held in locals while a stretch runs.
struct HCore::Drive {
    HCore& c;
    const Ramps& r;
    IirFilter gain;
    double inGain, pa, level, peak;
    bool levelRests;                   // the glide no longer moves the level (see drivePair)

    Drive(HCore& core, const Ramps& ramps) noexcept
        : c(core), r(ramps), gain(core.paGain), inGain(core.inGainNow), pa(core.paMix), level(core.levelNow),
          peak(core.paPeak), levelRests(glided(level) == level) {}
    [[gnu::always_inline]] double glided(double v) const noexcept { return v + (c.tgt.level - v) * r.k20; }
    ~Drive() {
        c.paGain = gain;
        c.inGainNow = inGain;
        c.paMix = pa;
        c.levelNow = level;
        c.paPeak = peak;
        c.clipClear_ = false;
    }
    [[gnu::always_inline]] void step(double pre, double& drive, double& direct, double& lev) noexcept {
        inGain = ramp(inGain, c.tgt.inGain, r.step);
        pa = ramp(pa, r.pa, r.step);
        if (!levelRests) level = glided(level);
        const double D = pre * inGain;
        const double E = stepShort<1>(gain, level * D * 8.15);
        if (pa > 0.0) {
            const double m = std::fabs(E);
            if (m > peak) peak = m;
        }
        drive = E;
        direct = D;
        lev = level;
    }
};

// The chain after the clipper, held in locals while a stretch runs; store() puts it back
// (not done when the stretch ends in a non-finite output: clearSignal() then clears it).
struct HCore::Tail {
    HCore& c;
    const Ramps& r;
    IirFilter hp, bxLo, bxHi, cn, h;
    double pa, spk;
    bool line;                         // the clipped drive comes already at the preamp's scale

    Tail(HCore& core, const Ramps& ramps, double paStart) noexcept
        : c(core), r(ramps), hp(core.paHp), bxLo(core.boxLo), bxHi(core.boxHi), cn(core.cone), h(core.hf),
          pa(paStart), spk(core.spkMix), line(core.lineScale_) {}
    void store() noexcept {
        c.paHp = hp;
        c.boxLo = bxLo;
        c.boxHi = bxHi;
        c.cone = cn;
        c.hf = h;
        c.spkMix = spk;
    }
    // One sample; false (slot untouched) when the result is not finite.
    [[gnu::always_inline]] bool step(double clipped, double D, float& slot) noexcept {
        pa = ramp(pa, r.pa, r.step);   // the same ramp the drive stepped
        spk = ramp(spk, r.sp, r.step);
        double E;
        if (pa > 0.0) {
            E = stepShort<1>(hp, clipped);
            if (!line) E = E / PA_VOLTS_PER_FULL_SCALE;
            if (pa < 1.0) E = (E - D) * pa + D;
        } else {
            stepShort<1>(hp, 0.0);
            E = D;
        }
        const double S = stepShort<2>(h, stepShort<1>(cn, stepShort<2>(bxHi, stepShort<2>(bxLo, E))));
        double out;
        if (spk >= 1.0) out = S;
        else if (spk > 0.0) out = (S - E) * spk + E;
        else out = E;
        if (!(std::fabs(out) <= FLT_MAX)) return false;
        slot = -static_cast<float>(out); // the amplifier inverts polarity
        return true;
    }
};

__attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
int HCore::finishDriven(float* buf, const double* pre, int len, const Ramps& r) noexcept {
    alignas(64) double drive[CTL_STEP], direct[CTL_STEP], lev[CTL_STEP];
    Tail out(*this, r, paMix);
    {
        Drive in(*this, r);
        for (int t = 0; t < len; ++t) in.step(pre[t], drive[t], direct[t], lev[t]);
    }
    paClip.run(drive, len);
    if (lineScale_) toLineScale(drive, lev, len, r.step);
    for (int t = 0; t < len; ++t) {
        if (!out.step(drive[t], direct[t], buf[t])) {
            clearSignal();
            return t;
        }
    }
    out.store();
    return len;
}

// The filter recursions are chains of multiply-adds: fused ones shorten them. Multi-versioned
// at load time like the preamp loops; defined after finishDriven(), which clang must see
// multi-versioned before its first call.
__attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
int HCore::finish(float* buf, const double* pre, int len, const Ramps& r) noexcept {
    if (driven(r)) return finishDriven(buf, pre, len, r);
    releaseClipper();
    endScaleGlide(); // nothing drives the power amp: its scale needs no glide
    for (int t = 0; t < len; ++t) {
        if (!output(pre[t], buf[t], r)) {
            clearSignal();
            return t;
        }
    }
    return len;
}

bool HCore::steadyPair(const HCore& a, const Ramps& ra, const HCore& b, const Ramps& rb) noexcept {
    const auto resting = [](const HCore& c, const Ramps& r) {
        return c.paMix == 1.0 && r.pa == 1.0 && c.spkMix == r.sp && c.inGainNow == c.tgt.inGain;
    };
    // The fixed filters are designed from the rate alone, once: equal rates, equal filters.
    return resting(a, ra) && resting(b, rb) && ra.sp == rb.sp && a.fs == b.fs && a.lineScale_ == b.lineScale_;
}

// Drive::step for both channels with the ramps at rest (the power amp fully on). Inlined into
// finishDrivenTwo's versions for each instruction set, like tailPair.
[[gnu::always_inline]] inline void HCore::drivePair(HCore& a, const double* preA, double* driveA, double* directA,
                                                    double* levA, const Ramps& ra, HCore& b, const double* preB,
                                                    double* driveB, double* directB, double* levB, const Ramps& rb,
                                                    int len) noexcept {
    IirPair<1> gain(a.paGain, b.paGain);
    const HbPair inGain{a.inGainNow, b.inGainNow}, target{a.tgt.level, b.tgt.level}, k20{ra.k20, rb.k20};
    HbPair level{a.levelNow, b.levelNow}, peak{a.paPeak, b.paPeak};
    const auto glide = [&](HbPair v) { return v + (target - v) * k20; };
    // The level's glide ends on a value it no longer moves from; from there on the
    // recursion (three operations deep) need not run.
    const HbPair next = glide(level);
    const bool resting = next[0] == level[0] && next[1] == level[1];
    for (int t = 0; t < len; ++t) {
        if (!resting) level = glide(level);
        const HbPair D = HbPair{preA[t], preB[t]} * inGain;
        const HbPair E = gain.step(level * D * 8.15);
        const HbPair m = E < 0.0 ? -E : E;
        peak = m > peak ? m : peak;
        driveA[t] = E[0];
        driveB[t] = E[1];
        directA[t] = D[0];
        directB[t] = D[1];
        levA[t] = level[0];
        levB[t] = level[1];
    }
    gain.store(a.paGain, b.paGain);
    a.levelNow = level[0];
    b.levelNow = level[1];
    a.paPeak = peak[0];
    b.paPeak = peak[1];
    a.clipClear_ = b.clipClear_ = false;
}

[[gnu::always_inline]] inline bool HCore::tailPair(HCore& a, float* bufA, const double* driveA, HCore& b, float* bufB, const double* driveB,
                     int len) noexcept {
    IirPair<1> hp(a.paHp, b.paHp), cn(a.cone, b.cone);
    IirPair<2> bxLo(a.boxLo, b.boxLo), bxHi(a.boxHi, b.boxHi), h(a.hf, b.hf);
    const bool speaker = a.spkMix >= 1.0;
    const bool line = a.lineScale_;    // a steady pair shares it (steadyPair)
    alignas(64) float outA[CTL_STEP], outB[CTL_STEP];
    HbPair worst{0.0, 0.0};            // the largest |output|; NaN sticks
    for (int t = 0; t < len; ++t) {
        HbPair E = hp.step(HbPair{driveA[t], driveB[t]});
        if (!line) E = E / PA_VOLTS_PER_FULL_SCALE;
        const HbPair S = h.step(cn.step(bxHi.step(bxLo.step(E))));
        const HbPair out = speaker ? S : E;
        const HbPair m = out < 0.0 ? -out : out;
        worst = m > worst || m != m ? m : worst;
        outA[t] = -static_cast<float>(out[0]); // the amplifier inverts polarity
        outB[t] = -static_cast<float>(out[1]);
    }
    if (!(worst[0] <= FLT_MAX && worst[1] <= FLT_MAX)) return false;
    hp.store(a.paHp, b.paHp);
    cn.store(a.cone, b.cone);
    bxLo.store(a.boxLo, b.boxLo);
    bxHi.store(a.boxHi, b.boxHi);
    h.store(a.hf, b.hf);
    std::copy(outA, outA + len, bufA);
    std::copy(outB, outB + len, bufB);
    return true;
}

__attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
void HCore::finishDrivenTwo(HCore& a, float* bufA, const double* preA, const Ramps& ra, int& doneA, HCore& b,
                            float* bufB, const double* preB, const Ramps& rb, int& doneB, int len) noexcept {
    alignas(64) double driveA[CTL_STEP], directA[CTL_STEP], driveB[CTL_STEP], directB[CTL_STEP];
    alignas(64) double levA[CTL_STEP], levB[CTL_STEP];
    // The tails start from the ramps as they stand before the drive steps them.
    Tail outA(a, ra, a.paMix), outB(b, rb, b.paMix);
    const bool steady = steadyPair(a, ra, b, rb);
    if (steady) {
        drivePair(a, preA, driveA, directA, levA, ra, b, preB, driveB, directB, levB, rb, len);
    } else {
        Drive inA(a, ra), inB(b, rb);
        for (int t = 0; t < len; ++t) {
            inA.step(preA[t], driveA[t], directA[t], levA[t]);
            inB.step(preB[t], driveB[t], directB[t], levB[t]);
        }
    }
    OversampledClipper::runPair(a.paClip, driveA, b.paClip, driveB, len);
    if (a.lineScale_) a.toLineScale(driveA, levA, len, ra.step);
    if (b.lineScale_) b.toLineScale(driveB, levB, len, rb.step);
    // A non-finite output sends the stretch through the per-channel loop from its start.
    if (steady && tailPair(a, bufA, driveA, b, bufB, driveB, len)) {
        doneA = doneB = len;
        return;
    }
    // Both channels in one loop: their speaker recursions are independent chains that the
    // processor overlaps.
    doneA = doneB = len;
    for (int t = 0; t < len; ++t) {
        if (doneA == len && !outA.step(driveA[t], directA[t], bufA[t])) {
            a.clearSignal();
            doneA = t;
        }
        if (doneB == len && !outB.step(driveB[t], directB[t], bufB[t])) {
            b.clearSignal();
            doneB = t;
        }
    }
    if (doneA == len) outA.store();
    if (doneB == len) outB.store();
}

__attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
void HCore::finishTwo(HCore& a, float* bufA, const double* preA, const Ramps& ra, int& doneA, HCore& b,
                      float* bufB, const double* preB, const Ramps& rb, int& doneB, int len) noexcept {
    if (a.driven(ra) || b.driven(rb)) {
        finishDrivenTwo(a, bufA, preA, ra, doneA, b, bufB, preB, rb, doneB, len);
        return;
    }
    a.releaseClipper();
    b.releaseClipper();
    a.endScaleGlide();
    b.endScaleGlide();
    // One loop for both channels: their filter recursions are independent chains that the
    // processor overlaps.
    for (int t = 0; t < len; ++t) {
        const bool okA = a.output(preA[t], bufA[t], ra);
        const bool okB = b.output(preB[t], bufB[t], rb);
        if (!okA || !okB) {
            const int rest = len - t - 1;
            if (okA) {
                doneA = t + 1 + a.finish(bufA + t + 1, preA + t + 1, rest, ra);
            } else {
                a.clearSignal();
                doneA = t;
            }
            if (okB) {
                doneB = t + 1 + b.finish(bufB + t + 1, preB + t + 1, rest, rb);
            } else {
                b.clearSignal();
                doneB = t;
            }
            return;
        }
    }
    doneA = doneB = len;
}

void HCore::block(float* buf, int count) noexcept {
    if (!haveParts) {
        std::fill(buf, buf + std::max(count, 0), 0.0f);
        return;
    }
    const Ramps r = beginBlock();
    alignas(64) double pre[CTL_STEP];
    int i = 0;
    bool stepped = false;
    while (i < count) {
        if (++ctlCount > CTL_STEP - 1) {
            ctlCount = 0;
            stepped = true;
            gliding_ = smoothControls();
            if (gliding_) {
                try {
                    rebuild(true);
                } catch (...) {
                    // Cannot happen once the first build has sized the storage; keep the
                    // running system rather than fail the block.
                }
            } else {
                runner.collectModal(); // control steps fall on the same samples in every run
            }
        }
        // Up to the next control step the preamp runs as one stretch.
        const int len = std::min(count - i, CTL_STEP - ctlCount);
        const int ctlAtStart = ctlCount;
        ctlCount += len - 1;
        readInput(buf + i, pre, len);
        runner.run(pre, pre, len);
        const int done = finish(buf + i, pre, len, r);
        if (done < len) {
            std::fill(buf + i + done, buf + count, 0.0f);
            ctlCount = ctlAtStart + done;
            return;
        }
        i += len;
    }
    if (!stepped && !still()) prepareNext();
}

void HCore::blockPair(HCore& a, float* bufA, HCore& b, float* bufB, int count) noexcept {
    // While both preamps are still, control steps change nothing, so the stretches between
    // them need not be kept and both preamps run as one system on two inputs. The second
    // engine takes the first one's decomposition of an identical system.
    b.runner.twin = &a.runner;
    const bool together = &a != &b && count > 0 && a.still() && b.still() && a.runner.goModal() &&
                          b.runner.goModal() && a.runner.pairsWith(b.runner);
    if (!together) {
        a.block(bufA, count);
        b.twin_ = &a;
        b.block(bufB, count);
        b.twin_ = nullptr;
        b.runner.twin = nullptr;
        return;
    }
    b.runner.twin = nullptr;
    const Ramps ra = a.beginBlock(), rb = b.beginBlock();
    alignas(64) double preA[CTL_STEP], preB[CTL_STEP];
    for (int i = 0; i < count;) {
        const int len = std::min(count - i, CTL_STEP);
        a.readInput(bufA + i, preA, len);
        b.readInput(bufB + i, preB, len);
        aor::LinRunner::runPair(a.runner, preA, preA, b.runner, preB, preB, len);
        int doneA = 0, doneB = 0;
        finishTwo(a, bufA + i, preA, ra, doneA, b, bufB + i, preB, rb, doneB, len);
        a.ctlCount = (a.ctlCount + doneA + (doneA < len)) % CTL_STEP;
        b.ctlCount = (b.ctlCount + doneB + (doneB < len)) % CTL_STEP;
        i += len;
        if (doneA < len || doneB < len) {
            // A non-finite output cleared that engine: silence for the rest of its block,
            // while the other finishes on its own.
            if (doneA < len) std::fill(bufA + i - len + doneA, bufA + count, 0.0f);
            else a.block(bufA + i, count - i);
            if (doneB < len) std::fill(bufB + i - len + doneB, bufB + count, 0.0f);
            else b.block(bufB + i, count - i);
            return;
        }
    }
}

} // namespace q729
