// The audio process loop around the two amp engines. Audio thread; no allocation and no lock
// but the brief evLock in the steady state.
#include <algorithm>
#include <chrono>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "plugin/dsp/hcore.h"
#include "plugin/events.h"
#include "plugin/hplugin.h"
#include "plugin/lifecycle.h"

namespace {

constexpr float WAKE_LEVEL = 1e-6f;      // input peak that wakes an idle instance
constexpr double QUIET_OUTPUT = 1e-5;    // output peak still counted as silence
constexpr double IDLE_AFTER_S = 0.5;     // silence before processing goes to sleep
constexpr double STALL_MIN_S = 0.2;      // a longer gap between calls restarts the engines
constexpr double PEAK_MAX = 1000.0;      // cap of the tracked input peak
constexpr double PEAK_FLOOR = 0.01;      // the automatic reference never scales by more than 100
constexpr double GAIN_GLIDE_S = 0.02;    // output-level smoothing
constexpr double METER_PERIOD_S = 0.1;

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

/// Zeros into every channel of one port, into whichever buffers it has.
void zeroPort(const clap_audio_buffer& b, uint32_t n) noexcept {
    for (uint32_t c = 0; c < b.channel_count; ++c) {
        if (b.data32) {
            if (float* d = b.data32[c]) std::fill(d, d + n, 0.0f);
        } else if (b.data64) {
            if (double* d = b.data64[c]) std::fill(d, d + n, 0.0);
        }
    }
}

void zeroOut(const clap_process& pr) noexcept {
    if (!pr.audio_outputs) return;
    for (uint32_t k = 0; k < pr.audio_outputs_count; ++k) zeroPort(pr.audio_outputs[k], pr.frames_count);
}

/// Channel ch of an input port as floats; zeros when the port has no such channel or buffer.
void readInput(const clap_audio_buffer& in, uint32_t ch, float* dst, uint32_t n) noexcept {
    if (ch < in.channel_count && in.data32 && in.data32[ch]) {
        std::copy(in.data32[ch], in.data32[ch] + n, dst);
    } else if (ch < in.channel_count && in.data64 && in.data64[ch]) {
        const double* s = in.data64[ch];
        for (uint32_t i = 0; i < n; ++i) dst[i] = float(s[i]);
    } else {
        std::fill(dst, dst + n, 0.0f);
    }
}

void writeOutput(const clap_audio_buffer& out, uint32_t ch, const float* src, uint32_t n) noexcept {
    if (out.data32) {
        if (float* d = out.data32[ch]) std::copy(src, src + n, d);
    } else if (out.data64) {
        if (double* d = out.data64[ch]) {
            for (uint32_t i = 0; i < n; ++i) d[i] = src[i];
        }
    }
}

float peakOf(const float* x, uint32_t n, float p) noexcept {
    for (uint32_t i = 0; i < n; ++i) {
        const float a = std::fabs(x[i]);
        if (a > p) p = a; // NaN never wins
    }
    return p;
}

double peakOfD(const float* x, uint32_t n, double p) noexcept {
    for (uint32_t i = 0; i < n; ++i) {
        const double a = std::fabs(double(x[i]));
        if (a > p) p = a;
    }
    return p;
}

/// Input scale of both engines: the instrument level for full scale, or for the loudest
/// sample seen so far (automatic reference). A peak that grew applies at once.
void scaleInput(Plugin& p, float blockPeak) noexcept {
    q729::HCore* const cores[2] = {p.cores[0], p.cores[1]};
    const double level = p.params[P_INSTRUMENT_LEVEL].load() / 1000.0; // volts peak
    if (p.params[P_INPUT_REF].load() >= 0.5) {
        for (q729::HCore* c : cores) c->tgt.level = level;
        return;
    }
    const double old = p.inPeak.load();
    if (p.peakReset.exchange(false)) p.inPeak.exchange(0.0);
    double cur = p.inPeak.load();
    if (std::isfinite(blockPeak) && blockPeak > cur) {
        cur = blockPeak > PEAK_MAX ? PEAK_MAX : double(blockPeak);
        p.inPeak.exchange(cur);
    }
    const bool grew = cur > old;
    const double scale = level / std::max(cur, PEAK_FLOOR);
    for (q729::HCore* c : cores) {
        c->tgt.level = scale;
        if (grew && c->levelNow > scale) c->levelNow = scale; // louder playing: no glide
    }
}

void blockSteps(Plugin& p, const clap_process& pr) {
    apply_events(p, pr.in_events);
    emit_gui(p, pr.out_events);
    if (!p.cores[0] || !p.cores[1] || pr.audio_inputs_count == 0 || pr.audio_outputs_count == 0 ||
        !pr.audio_inputs || !pr.audio_outputs) {
        zeroOut(pr);
        return;
    }
    const uint32_t n = pr.frames_count;
    if (n == 0) return;
    if (p.scratch[0].size() < n || p.scratch[1].size() < n) { // the host exceeded its own maximum
        for (auto& s : p.scratch) s.assign(size_t(n) + 16, 0.0f);
    }
    const double fs = p.sampleRate;
    const clap_audio_buffer& in = pr.audio_inputs[0];
    const clap_audio_buffer& out = pr.audio_outputs[0];
    const bool stereo = in.channel_count > 1 && out.channel_count > 1;
    q729::HCore& c0 = *p.cores[0];
    q729::HCore& c1 = *p.cores[1];

    if (p.paramsDirty.exchange(false)) {
        p.setting = p.target();
        c0.setTarget(q729::STANDARD_PARTS, p.setting);
        p.core1Synced = false;
        p.outGainTarget = std::pow(10.0, p.params[P_OUTPUT_LEVEL].load() / 20.0);
        p.silentFrames = 0;
    }
    const int64_t start = nowNs();
    if (p.lastProcessEnd != 0 &&
        double(start - p.lastProcessEnd) * 1e-9 > std::max(3.0 * n / fs, STALL_MIN_S))
        p.restartReq.exchange(true);
    if (p.restartReq.exchange(false)) {
        c0.restart();
        c1.restart();
        p.silentFrames = 0;
        p.outGain = -1.0;
        p.idle.exchange(false);
    }
    if (stereo && !p.core1Synced) {
        c1.setTarget(q729::STANDARD_PARTS, p.setting);
        p.core1Synced = true;
    }

    const int64_t t0 = nowNs();
    float* s0 = p.scratch[0].data();
    float* s1 = p.scratch[1].data();
    readInput(in, 0, s0, n);
    readInput(in, in.channel_count > 1 ? 1 : 0, s1, n);
    const float inPeak = peakOf(s1, n, peakOf(s0, n, 0.0f));

    if (p.idle.load() && inPeak >= WAKE_LEVEL) {
        p.idle.exchange(false);
        p.silentFrames = 0;
    }
    if (p.idle.load()) {
        zeroPort(out, n);
        return;
    }

    scaleInput(p, inPeak);
    if (stereo) q729::HCore::blockPair(c0, s0, c1, s1, int(n));
    else c0.block(s0, int(n));
    const double load = double(nowNs() - t0) * 1e-9 / (n / fs);
    p.cpuLoad.exchange(0.9 * p.cpuLoad.load() + 0.1 * load);

    double g = p.outGain < 0.0 ? p.outGainTarget : p.outGain;
    const double a = 1.0 - std::exp(-1.0 / (GAIN_GLIDE_S * fs));
    for (uint32_t i = 0; i < n; ++i) {
        g += (p.outGainTarget - g) * a;
        s0[i] = float(double(s0[i]) * g);
        if (stereo) s1[i] = float(double(s1[i]) * g);
    }
    p.outGain = g;

    for (uint32_t k = 0; k < out.channel_count; ++k) writeOutput(out, k, k == 1 && stereo ? s1 : s0, n);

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

    double outPeak = peakOfD(s0, n, 0.0);
    if (stereo) outPeak = peakOfD(s1, n, outPeak);
    if (inPeak < WAKE_LEVEL && outPeak < QUIET_OUTPUT) p.silentFrames += n;
    else p.silentFrames = 0;
    if (p.silentFrames >= int64_t(fs * IDLE_AFTER_S) && !p.idle.load()) {
        p.idle.exchange(true);
        p.cpuLoad.exchange(0.0);
        p.paMeter.exchange(0.0);
    }
}

} // namespace

clap_process_status pl_process(const clap_plugin* plugin, const clap_process* process) noexcept {
    Plugin* p = self(plugin);
    if (!p || !process) return CLAP_PROCESS_CONTINUE;
    DenormalGuard ftz;
    try {
        blockSteps(*p, *process);
    } catch (...) {
        zeroOut(*process); // a failed block is heard as silence, never as garbage
    }
    p->lastProcessEnd = nowNs();
    return CLAP_PROCESS_CONTINUE;
}
