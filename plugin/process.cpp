// The audio process loop around the two amp engines. Audio thread; no allocation and no lock
// but the brief evLock in the steady state.
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "plugin/cabinet_stage.h"
#include "plugin/cabinet_host.h"
#include "plugin/dsp/hcore.h"
#include "plugin/events.h"
#include "plugin/hplugin.h"
#include "plugin/lifecycle.h"
#include "plugin/tuner_feed.h"

namespace {

// Sleep. Below the smallest normal float the engines flush input to zero, so it is silence;
// anything above it wakes the instance, since the amp's gain can lift it into hearing.
constexpr float SILENT_INPUT = FLT_MIN;
constexpr double OUTPUT_FLOOR = 0x1p-24; // float noise floor of a full-scale signal, -144.5 dBFS
// Largest engine state (volts, or full-scale units) counted as a decayed tail. The output
// of a silent tail is far smaller, but an offset left at the clipper's input still shifts a
// driven note that comes later: this keeps that shift below OUTPUT_FLOOR. The preamp's
// slowest mode (about 1.4 s) takes some four to seven seconds to get there after a note.
constexpr double TAIL_FLOOR = 1e-9;
constexpr double IDLE_AFTER_S = 0.5;     // silence before processing may go to sleep
constexpr double STALL_MIN_S = 0.2;      // a longer gap between calls restarts the engines
constexpr double PEAK_MAX = 1000.0;      // cap of the tracked input peak
constexpr double PEAK_FLOOR = 0.01;      // the automatic reference never scales by more than 100
constexpr double GAIN_GLIDE_S = 0.02;    // output-level smoothing
constexpr double METER_PERIOD_S = 0.1;
// +18 dBFS: far beyond any real recording, and a sample past it (a glitch, a broken
// neighbour) would otherwise set the automatic reference or drive the engine for minutes.
constexpr float INPUT_LIMIT = 7.943282f;

/// Flush-to-zero and denormals-are-zero for one call; the host's setting comes back after.
class DenormalGuard {
public:
    DenormalGuard() noexcept {
#if defined(__SSE__)
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | 0x8040u);
#endif
    }
    ~DenormalGuard() {
#if defined(__SSE__)
        _mm_setcsr(saved_);
#endif
    }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    unsigned saved_ = 0;
};

int64_t nowNs() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// Zeros into every channel of one port, into whichever buffers it has; every channel is
/// then flagged constant.
void zeroPort(clap_audio_buffer& b, uint32_t n) noexcept {
    for (uint32_t c = 0; c < b.channel_count; ++c) {
        if (b.data32) {
            if (float* d = b.data32[c]) std::fill(d, d + n, 0.0f);
        } else if (b.data64) {
            if (double* d = b.data64[c]) std::fill(d, d + n, 0.0);
        }
    }
    b.constant_mask = b.channel_count >= 64 ? ~uint64_t(0) : (uint64_t(1) << b.channel_count) - 1;
}

/// True when every sample of x[0, n) equals the first. The output is finite (cleaned before
/// it is written), so plain comparison holds.
template <class T>
bool constantRun(const T* x, uint32_t n) noexcept {
    if (!x || n == 0) return false;
    bool same = true;
    for (uint32_t i = 1; i < n; ++i) same &= x[i] == x[0];
    return same;
}

/// The port's constant_mask from what was written: a host may skip a constant channel.
void markConstant(clap_audio_buffer& b, uint32_t n) noexcept {
    uint64_t mask = 0;
    for (uint32_t c = 0; c < b.channel_count && c < 64; ++c) {
        const bool same = b.data32 ? constantRun(b.data32[c], n) : b.data64 && constantRun(b.data64[c], n);
        if (same) mask |= uint64_t(1) << c;
    }
    b.constant_mask = mask;
}

void zeroOut(const clap_process& pr) noexcept {
    if (!pr.audio_outputs) return;
    for (uint32_t k = 0; k < pr.audio_outputs_count; ++k) zeroPort(pr.audio_outputs[k], pr.frames_count);
}

/// An input sample as the engines take it: beyond the input limit (or not finite) it is a
/// fault of the source, not music, and is heard as silence.
inline float cleanInput(float x) noexcept { return std::fabs(x) <= INPUT_LIMIT ? x : 0.0f; }

/// Frames [from, from + n) of channel ch of an input port as clean floats; zeros when the
/// port has no such channel or buffer.
void readInput(const clap_audio_buffer& in, uint32_t ch, uint32_t from, float* dst, uint32_t n) noexcept {
    if (ch < in.channel_count && in.data32 && in.data32[ch]) {
        const float* s = in.data32[ch] + from;
        for (uint32_t i = 0; i < n; ++i) dst[i] = cleanInput(s[i]);
    } else if (ch < in.channel_count && in.data64 && in.data64[ch]) {
        const double* s = in.data64[ch] + from;
        for (uint32_t i = 0; i < n; ++i) dst[i] = cleanInput(float(s[i]));
    } else {
        std::fill(dst, dst + n, 0.0f);
    }
}

void writeOutput(const clap_audio_buffer& out, uint32_t ch, uint32_t from, const float* src, uint32_t n) noexcept {
    if (out.data32) {
        if (float* d = out.data32[ch]) std::copy(src, src + n, d + from);
    } else if (out.data64) {
        if (double* d = out.data64[ch]) {
            for (uint32_t i = 0; i < n; ++i) d[from + i] = src[i];
        }
    }
}

/// The larger of p and the block's largest magnitude. The samples are finite (cleaned on the
/// way in), so the order of comparison does not matter: eight independent maxima keep the
/// loop from waiting on one running value.
float peakOf(const float* x, uint32_t n, float p) noexcept {
    float m[8] = {p, p, p, p, p, p, p, p};
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k) m[k] = std::max(m[k], std::fabs(x[i + k]));
    for (; i < n; ++i) m[0] = std::max(m[0], std::fabs(x[i]));
    for (int k = 1; k < 8; ++k) m[0] = std::max(m[0], m[k]);
    return m[0];
}

/// Whatever happened upstream, the host gets numbers: a sample beyond the float range becomes
/// silence. Returns the larger of p and the peak.
double finishOutput(float* x, uint32_t n, double p) noexcept {
    for (uint32_t i = 0; i < n; ++i) {
        const float v = std::fabs(x[i]) <= FLT_MAX ? x[i] : 0.0f;
        x[i] = v;
        const double a = std::fabs(double(v));
        if (a > p) p = a;
    }
    return p;
}

/// The host's parameter events in time order, applied as the block reaches their frames.
class EventCursor {
public:
    explicit EventCursor(const clap_input_events* in) noexcept
        : in_(in && in->size && in->get ? in : nullptr), count_(in_ ? in_->size(in_) : 0) {}

    /// Applies, in list order, every event up to the first one stamped later than `frame`.
    void applyUntil(Plugin& p, uint32_t frame) noexcept {
        for (; next_ < count_; ++next_) {
            const clap_event_header* h = in_->get(in_, next_);
            if (!h) continue;
            if (h->time > frame) return;
            apply_event(p, *h);
        }
    }
    void applyAll(Plugin& p) noexcept { applyUntil(p, UINT32_MAX); }

    /// Frame of the next event not yet applied, at most `limit`.
    uint32_t nextFrame(uint32_t limit) const noexcept {
        for (uint32_t k = next_; k < count_; ++k)
            if (const clap_event_header* h = in_->get(in_, k)) return std::min(h->time, limit);
        return limit;
    }

private:
    const clap_input_events* in_;
    uint32_t count_;
    uint32_t next_ = 0;
};

/// The second engine takes the setting the first one has.
void syncSecond(Plugin& p) {
    if (p.core1Synced) return;
    p.cores[1]->setTarget(q729::STANDARD_PARTS, p.setting);
    p.core1Synced = true;
}

/// New setting and output level from the current parameters. The second engine follows
/// lazily, in the first stereo stretch or before any restart.
void retarget(Plugin& p) {
    p.setting = p.target();
    // With the IR in the speaker's place the engines play without their own speaker model.
    if (p.params[P_CABINET].load() >= 0.5 && cabinetStage(p).hasIr()) p.setting.speaker = false;
    p.cores[0]->setTarget(q729::STANDARD_PARTS, p.setting);
    p.core1Synced = false;
    p.outGainTarget = std::pow(10.0, p.params[P_OUTPUT_LEVEL].load() / 20.0);
    p.mix.setTarget(p.params[P_BLEND].load(), p.params[P_BYPASS].load() >= 0.5, p.setting.levelTrue);
    p.silentFrames = 0;
    if (p.idle.load()) p.retargetedIdle = true;
}

/// The automatic reference's peak after this block: the loudest sample seen so far. `grew`
/// tells whether this block raised it.
double trackPeak(Plugin& p, float blockPeak, bool& grew) noexcept {
    grew = false;
    if (p.params[P_INPUT_REF].load() >= 0.5) return p.inPeak.load(); // fixed: not tracked
    const double old = p.inPeak.load();
    if (p.peakReset.exchange(false)) p.inPeak.exchange(0.0);
    double cur = p.inPeak.load();
    if (blockPeak > cur) { // the block peak is always finite: inputs are cleaned first
        cur = blockPeak > PEAK_MAX ? PEAK_MAX : double(blockPeak);
        p.inPeak.exchange(cur);
    }
    grew = cur > old;
    return cur;
}

/// Input scale of both engines: the instrument level for full scale, or for the loudest
/// sample seen so far (automatic reference). A peak that grew applies at once.
void applyLevel(Plugin& p, double refPeak, bool grew) noexcept {
    q729::HCore* const cores[2] = {p.cores[0], p.cores[1]};
    const double level = p.params[P_INSTRUMENT_LEVEL].load() / 1000.0; // volts peak
    if (p.params[P_INPUT_REF].load() >= 0.5) {
        for (q729::HCore* c : cores) c->tgt.level = level;
        return;
    }
    const double scale = level / std::max(refPeak, PEAK_FLOOR);
    for (q729::HCore* c : cores) {
        c->tgt.level = scale;
        if (grew && c->levelNow > scale) c->levelNow = scale; // louder playing: no glide
    }
}

/// Frames [0, n) of the scratch buffers through the engines, the DI blend, the output gain
/// and the bypass; d0 and d1 hold the same frames of the clean input. Returns the output peak.
double render(Plugin& p, float* s0, float* s1, const float* d0, const float* d1, uint32_t n, bool stereo) noexcept {
    if (stereo) q729::HCore::blockPair(*p.cores[0], s0, *p.cores[1], s1, int(n));
    else p.cores[0]->block(s0, int(n));
    // The IR came to be ready (or went): the engines' speaker follows from the next stretch on.
    if (cabinetStage(p).run(s0, s1, n, stereo, p.params[P_SPEAKER].load() > 0.5 && p.params[P_CABINET].load() >= 0.5,
                            p.params[P_IR_LEVEL].load(), p.params[P_IR_LOW_CUT].load(),
                            p.params[P_IR_HIGH_CUT].load(), p.sampleRate))
        p.paramsDirty.exchange(true);
    double g = p.outGain < 0.0 ? p.outGainTarget : p.outGain;
    // The older structure mixes the clean part in before the output level; coming from it, the
    // level-true blend starts where that one left the clean part (DI_GAIN times the gain).
    const bool after = p.mix.afterLevel();
    if (!after) p.mix.blend(s0, d0, stereo ? s1 : nullptr, d1, n, p.sampleRate);
    const double gainBefore = g;
    if (g == p.outGainTarget) {
        // Settled: every glide step would add exactly zero, so a constant gain gives the same
        // samples without the per-sample recursion.
        for (uint32_t i = 0; i < n; ++i) s0[i] = float(double(s0[i]) * g);
        if (stereo)
            for (uint32_t i = 0; i < n; ++i) s1[i] = float(double(s1[i]) * g);
    } else {
        const double a = 1.0 - std::exp(-1.0 / (GAIN_GLIDE_S * p.sampleRate));
        for (uint32_t i = 0; i < n; ++i) {
            g += (p.outGainTarget - g) * a;
            s0[i] = float(double(s0[i]) * g);
            if (stereo) s1[i] = float(double(s1[i]) * g);
        }
    }
    p.outGain = g;
    if (after) p.mix.blendAfterLevel(s0, d0, stereo ? s1 : nullptr, d1, n, p.sampleRate, q729::DryMix::DI_GAIN * gainBefore);
    p.mix.bypass(s0, d0, stereo ? s1 : nullptr, d1, n, p.sampleRate);
    double peak = finishOutput(s0, n, 0.0);
    if (stereo) peak = finishOutput(s1, n, peak);
    return peak;
}

/// The sleep decision, in one place: true once the input has been silent and the output has
/// stayed below the float noise floor for IDLE_AFTER_S, and what is left of earlier input in
/// every running engine (the amp's slowest tail decides) can no longer be heard. Counts the
/// silent frames. `outPeak` is the block's final output, so a dry signal mixed in after the
/// engines counts too (and a dry path is silent whenever the input is).
bool silentInDecayedOut(Plugin& p, float inPeak, double outPeak, uint32_t n, bool stereo) noexcept {
    if (inPeak < SILENT_INPUT && outPeak < OUTPUT_FLOOR) p.silentFrames += n;
    else p.silentFrames = 0;
    if (p.silentFrames < int64_t(p.sampleRate * IDLE_AFTER_S)) return false;
    const double tail = stereo ? std::max(p.cores[0]->tailLevel(), p.cores[1]->tailLevel()) : p.cores[0]->tailLevel();
    return tail < TAIL_FLOOR;
}

/// Puts the instance to sleep. The engines keep their state as it is: what is left of the
/// tail is too small to matter, and a wake-up continues from it as if they had run through
/// the silence (the ramps are all at their targets after the silence's half second).
void fallAsleep(Plugin& p) noexcept {
    p.idle.exchange(true);
    p.cpuLoad.exchange(0.0);
    p.paMeter.exchange(0.0);
}

/// Asleep: parameter events are taken in (heard at once when sound comes; nothing can be
/// heard before, since silence through engines at rest stays silence) and the output is
/// written as flagged zeros.
clap_process_status sleepBlock(Plugin& p, EventCursor& events, clap_audio_buffer& out, uint32_t n) noexcept {
    events.applyAll(p);
    if (p.paramsDirty.exchange(false)) retarget(p);
    zeroPort(out, n);
    return CLAP_PROCESS_SLEEP;
}

/// `endNs` is set to the clock at the end of the rendering when the block read it.
clap_process_status blockSteps(Plugin& p, const clap_process& pr, int64_t& endNs) {
    EventCursor events(pr.in_events);
    events.applyUntil(p, 0);
    emit_gui(p, pr.out_events);
    if (!p.cores[0] || !p.cores[1] || pr.audio_inputs_count == 0 || pr.audio_outputs_count == 0 ||
        !pr.audio_inputs || !pr.audio_outputs) {
        events.applyAll(p);
        zeroOut(pr);
        return CLAP_PROCESS_CONTINUE;
    }
    const uint32_t n = pr.frames_count;
    if (n == 0) {
        events.applyAll(p);
        return p.idle.load() ? CLAP_PROCESS_SLEEP : CLAP_PROCESS_CONTINUE;
    }
    const double fs = p.sampleRate;
    const clap_audio_buffer& in = pr.audio_inputs[0];
    clap_audio_buffer& out = pr.audio_outputs[0];
    tunerFeed(p.tuner, in, n, fs); // returns at once while the tuner is closed
    const bool stereo = in.channel_count > 1 && out.channel_count > 1;
    const uint32_t inRight = in.channel_count > 1 ? 1 : 0;
    q729::HCore& c0 = *p.cores[0];
    q729::HCore& c1 = *p.cores[1];

    // A new IR (or none) from the loader.
    cabinetStage(p).take(fs);
    if (p.paramsDirty.exchange(false)) retarget(p);
    // A host that numbers its frames and continues exactly where it left off plays one
    // timeline, however long it paused (an offline export waiting for a disk).
    const bool contiguous = pr.steady_time >= 0 && pr.steady_time == p.nextSteadyTime;
    const int64_t start = nowNs();
    // Clock reads cost a noticeable share of a short block: the start time doubles as the
    // load measurement's start unless engine work (a restart or the second engine's sync)
    // came between.
    bool engineWork = false;
    if (!contiguous && p.lastProcessEnd != 0 &&
        double(start - p.lastProcessEnd) * 1e-9 > std::max(3.0 * n / fs, STALL_MIN_S))
        p.restartReq.exchange(true);
    if (p.restartReq.exchange(false)) {
        engineWork = true;
        syncSecond(p); // both engines restart at the latest setting
        c0.restart();
        c1.restart();
        cabinetStage(p).jump(true);
        p.silentFrames = 0;
        p.outGain = -1.0;
        p.mix.jump();
        p.idle.exchange(false);
        p.retargetedIdle = false;
    }
    if (stereo && !p.core1Synced) {
        syncSecond(p);
        engineWork = true;
    }

    const int64_t t0 = engineWork ? nowNs() : start;
    float* s0 = p.scratch[0].data();
    float* s1 = p.scratch[1].data();
    float* d0 = p.dry[0].data();
    float* d1 = p.dry[1].data();
    // The whole block's input peak first: the reference it sets holds from the first frame.
    float inPeak = 0.0f;
    for (uint32_t c = 0; c < n; c += PROCESS_CHUNK) {
        const uint32_t len = std::min(PROCESS_CHUNK, n - c);
        readInput(in, 0, c, s0, len);
        readInput(in, inRight, c, s1, len);
        inPeak = peakOf(s1, len, peakOf(s0, len, inPeak));
    }

    bool woke = false;
    if (p.idle.load() && !(inPeak < SILENT_INPUT)) {
        p.idle.exchange(false);
        p.silentFrames = 0;
        woke = true;
    }
    if (p.idle.load()) return sleepBlock(p, events, out, n);

    bool grew = false;
    const double refPeak = trackPeak(p, inPeak, grew);
    applyLevel(p, refPeak, grew);
    // What changed while nothing was heard, and a loaded state, is heard at once, not glided to.
    const bool loaded = p.stateLoaded.exchange(false);
    if (loaded || (woke && p.retargetedIdle)) {
        syncSecond(p);
        c0.settle();
        c1.settle();
        cabinetStage(p).jump(false);
        p.outGain = -1.0;
        p.mix.jump();
    }
    p.retargetedIdle = false;

    double outPeak = 0.0;
    for (uint32_t c = 0; c < n; c += PROCESS_CHUNK) {
        const uint32_t len = std::min(PROCESS_CHUNK, n - c);
        if (c != 0 || n > PROCESS_CHUNK) { // a single chunk is still in the scratch buffers
            readInput(in, 0, c, s0, len);
            readInput(in, inRight, c, s1, len);
        }
        std::copy(s0, s0 + len, d0); // the engines work in place
        if (stereo) std::copy(s1, s1 + len, d1);
        // Split at the host's events, each applied from its own frame on.
        for (uint32_t pos = c; pos < c + len;) {
            if (pos != 0) {
                events.applyUntil(p, pos);
                if (p.paramsDirty.exchange(false)) {
                    retarget(p);
                    if (stereo) syncSecond(p);
                    applyLevel(p, refPeak, false);
                }
            }
            const uint32_t end = std::max(pos + 1, events.nextFrame(c + len));
            const uint32_t at = pos - c;
            outPeak = std::max(outPeak, render(p, s0 + at, s1 + at, d0 + at, d1 + at, end - pos, stereo));
            pos = end;
        }
        for (uint32_t k = 0; k < out.channel_count; ++k) writeOutput(out, k, c, k == 1 && stereo ? s1 : s0, len);
    }
    tunerMuteOutput(p.tuner, out, n, fs);
    markConstant(out, n);
    events.applyAll(p); // stamped beyond the block: they take effect with the next one
    const int64_t t1 = nowNs();
    endNs = t1;
    const double load = double(t1 - t0) * 1e-9 / (n / fs);
    p.cpuLoad.exchange(0.9 * p.cpuLoad.load() + 0.1 * load);

    p.meterFrames += int32_t(n);
    if (p.meterFrames >= fs * METER_PERIOD_S) {
        p.meterFrames = 0;
        double m = c0.paPeak;
        c0.paPeak = 0.0;
        if (stereo) {
            m = std::max(m, c1.paPeak);
            c1.paPeak = 0.0;
        }
        p.paMeter.exchange(m);
    }

    if (!silentInDecayedOut(p, inPeak, outPeak, n, stereo)) return CLAP_PROCESS_CONTINUE;
    fallAsleep(p);
    return CLAP_PROCESS_SLEEP;
}

} // namespace

clap_process_status pl_process(const clap_plugin* plugin, const clap_process* process) noexcept {
    Plugin* p = self(plugin);
    if (!p || !process) return CLAP_PROCESS_CONTINUE;
    DenormalGuard ftz;
    int64_t endNs = 0;
    clap_process_status status = CLAP_PROCESS_CONTINUE;
    try {
        status = blockSteps(*p, *process, endNs);
    } catch (...) {
        zeroOut(*process); // a failed block is heard as silence, never as garbage
        endNs = 0;
        status = CLAP_PROCESS_CONTINUE;
    }
    p->lastProcessEnd = endNs ? endNs : nowNs();
    // Saturated at the end of the counter: a timeline that reaches it stays one timeline.
    const int64_t t = process->steady_time;
    const int64_t frames = int64_t(process->frames_count);
    p->nextSteadyTime = t < 0 ? -1 : t > INT64_MAX - frames ? INT64_MAX : t + frames;
    return status;
}
