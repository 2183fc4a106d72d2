// The audio process loop. Audio thread; no allocation in the steady state.
#include <chrono>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "plugin/events.h"
#include "plugin/hplugin.h"
#include "plugin/lifecycle.h"

namespace {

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

void zeroOut(const clap_process& pr) noexcept {
    if (!pr.audio_outputs) return;
    for (uint32_t k = 0; k < pr.audio_outputs_count; ++k) {
        const clap_audio_buffer& b = pr.audio_outputs[k];
        for (uint32_t c = 0; c < b.channel_count; ++c) {
            if (b.data32) {
                if (float* d = b.data32[c]) std::fill(d, d + pr.frames_count, 0.0f);
            } else if (b.data64) {
                if (double* d = b.data64[c]) std::fill(d, d + pr.frames_count, 0.0);
            }
        }
    }
}

void blockSteps(Plugin& p, const clap_process& pr) {
    apply_events(p, pr.in_events);
    emit_gui(p, pr.out_events);
    if (!p.cores[0] || pr.audio_inputs_count == 0 || pr.audio_outputs_count == 0 || !pr.audio_inputs ||
        !pr.audio_outputs) {
        zeroOut(pr);
        return;
    }
    zeroOut(pr); // the engines come with the amp model
}

} // namespace

clap_process_status pl_process(const clap_plugin* plugin, const clap_process* process) noexcept {
    Plugin* p = self(plugin);
    if (!p || !process) return CLAP_PROCESS_CONTINUE;
    DenormalGuard ftz;
    try {
        blockSteps(*p, *process);
    } catch (...) {
        zeroOut(*process);
    }
    p->lastProcessEnd = nowNs();
    return CLAP_PROCESS_CONTINUE;
}
