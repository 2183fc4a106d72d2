// The audio thread's share of the tuner.
#include "plugin/tuner_feed.h"

#include <algorithm>

#include "plugin/tuner_link.h"

namespace {

// Time for a full swing of the mute gain: at 48 kHz the step is 1/480, so 1 to 0 takes 480 frames.
constexpr double MUTE_FADE_S = 0.01;

// A missing buffer reads as zero; `ch` must be below the port's channel count, which is not
// checked here.
double sampleOf(const clap_audio_buffer& b, uint32_t ch, uint32_t i) noexcept {
    if (b.data32 && b.data32[ch]) return b.data32[ch][i];
    if (b.data64 && b.data64[ch]) return b.data64[ch][i];
    return 0.0;
}

} // namespace

void tunerFeed(TunerLink& t, const clap_audio_buffer& in, uint32_t n, double rate) noexcept {
    // Acquire pairs with the release store of `open`, so the ring's storage is visible before the
    // first write.
    if (!t.open.load(std::memory_order_acquire)) return;
    if (in.channel_count == 0 || n == 0) return;
    t.rate.store(rate, std::memory_order_relaxed);
    const uint32_t ch = in.channel_count > 1 ? 2 : 1; // a bass on either side of a stereo pair
    const double scale = 1.0 / ch;
    t.ring.write(n, [&](uint32_t i) {
        double v = sampleOf(in, 0, i);
        if (ch > 1) v += sampleOf(in, 1, i);
        return float(v * scale);
    });
}

void tunerMuteOutput(TunerLink& t, const clap_audio_buffer& out, uint32_t n, double rate) noexcept {
    const float target = t.open.load(std::memory_order_relaxed) && t.mute.load(std::memory_order_relaxed) ? 0.0f : 1.0f;
    float g = t.muteGain;
    // Only a settled gain of 1 may skip the loop: a settled 0 must still silence every new block.
    if (g == target && g == 1.0f) return;
    const float step = float(1.0 / (MUTE_FADE_S * rate));
    for (uint32_t i = 0; i < n; ++i) {
        // The clamp lands exactly on the target, which the equality test above relies on.
        g = target > g ? std::min(target, g + step) : std::max(target, g - step);
        for (uint32_t c = 0; c < out.channel_count; ++c) {
            if (out.data32 && out.data32[c]) out.data32[c][i] *= g;
            else if (out.data64 && out.data64[c]) out.data64[c][i] *= g;
        }
    }
    // Kept across calls, so a fade longer than one block continues where it stopped.
    t.muteGain = g;
}
