// Between the audio server's process callback and the plug-in: the callback only calls the
// plug-in, and the main thread starts and stops it through one atomic mode, never a lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "tools/hostkit/hosted_plugin.h"

class AudioBridge {
public:
    /// `channels` is 1 or 2: the plug-in's ports; its input is fed from one server port.
    AudioBridge(HostedPlugin& plugin, uint32_t channels) : plugin_(plugin), channels_(channels) {}

    // Main thread.
    /// Activates the plug-in; the next cycle that fits starts processing it.
    void activate(double sampleRate, uint32_t maxFrames);
    /// Stops and deactivates the plug-in. Waits up to `wait` for a cycle to stop it, then (the
    /// callbacks having ended, as when the server went away) stops it here.
    void deactivate(std::chrono::milliseconds wait);
    double sampleRate() const { return rate_; }
    uint32_t maxFrames() const { return maxFrames_.load(std::memory_order_relaxed); }

    /// Audio thread: one period, with its parameter events (null: none). Outputs silence while
    /// the plug-in is not running or when the period is longer than the plug-in was activated
    /// for. True when the plug-in processed the period (and took the events).
    bool cycle(float* in, float* const* out, uint32_t frames, const clap_input_events_t* events = nullptr) noexcept;

private:
    enum Mode : int { STOPPED, WANT_RUN, RUNNING, WANT_STOP };
    HostedPlugin& plugin_;
    const uint32_t channels_;
    std::atomic<int> mode_{STOPPED};
    std::atomic<bool> busy_{false};
    std::atomic<uint32_t> maxFrames_{0};
    double rate_ = 0.0;
};
