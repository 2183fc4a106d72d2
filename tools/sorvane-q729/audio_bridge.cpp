#include "tools/sorvane-q729/audio_bridge.h"

#include <cstring>
#include <thread>

void AudioBridge::activate(double sampleRate, uint32_t maxFrames) {
    plugin_.activate(sampleRate, maxFrames, false);
    rate_ = sampleRate;
    maxFrames_.store(maxFrames, std::memory_order_relaxed);
    mode_.store(WANT_RUN);
}

void AudioBridge::deactivate(std::chrono::milliseconds wait) {
    if (!plugin_.active()) return;
    int m = mode_.exchange(WANT_STOP);
    if (m == STOPPED || m == WANT_RUN) {
        // Never started: nothing runs on the audio side to stop.
        m = WANT_STOP;
        mode_.compare_exchange_strong(m, STOPPED);
    }
    const auto until = std::chrono::steady_clock::now() + wait;
    while (mode_.load() != STOPPED && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    m = WANT_STOP;
    mode_.compare_exchange_strong(m, STOPPED);
    // A cycle that saw the old mode finishes before the plug-in is touched here. The mode is
    // stored before busy_ is read, and a cycle sets busy_ before reading the mode, so one of
    // the two sees the other.
    while (busy_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    plugin_.deactivate();  // stops processing first if no cycle did
}

bool AudioBridge::cycle(float* in, float* const* out, uint32_t frames, const clap_input_events_t* events) noexcept {
    busy_.store(true);
    int m = mode_.load();
    const bool fits = frames <= maxFrames_.load(std::memory_order_relaxed);
    if (m == WANT_RUN && fits) {
        // Compare-and-swap, so that a stop asked for meanwhile is not overwritten.
        int expect = WANT_RUN;
        if (plugin_.startProcessing() && mode_.compare_exchange_strong(expect, RUNNING)) {
            m = RUNNING;
        } else {
            plugin_.stopProcessing();
            if (expect == WANT_RUN || expect == WANT_STOP) mode_.compare_exchange_strong(expect, STOPPED);
            m = STOPPED;
        }
    } else if (m == WANT_STOP) {
        plugin_.stopProcessing();
        int expect = WANT_STOP;
        mode_.compare_exchange_strong(expect, STOPPED);
        m = STOPPED;
    }
    bool done = false;
    if (m == RUNNING && fits) {
        float* ins[2] = {in, in};  // the one input feeds both channels of a stereo plug-in
        done = plugin_.processAudio(ins, out, channels_, frames, events);
    }
    if (!done)
        for (uint32_t c = 0; c < channels_; ++c) std::memset(out[c], 0, sizeof(float) * frames);
    busy_.store(false);
    return done;
}
