// What the audio thread and the editor's tuner share: a lock-free ring of input samples and
// the tuner's switches. One per instance; the ring's storage is made when the tuner first
// opens and lives as long as the instance.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>

/// Single-producer single-consumer ring of mono samples: the audio thread writes, the
/// tuner's thread reads. Neither side waits; a full ring drops the newest samples.
class SampleRing {
  public:
    static constexpr uint32_t CAPACITY = 1u << 16; // 1.4 s at 48 kHz, 0.34 s at 192 kHz

    /// Main thread, before any writer can see the ring (the tuner is not open yet).
    bool allocate() noexcept {
        if (buf_) return true;
        try {
            buf_.reset(new float[CAPACITY]);
        } catch (...) {
            return false;
        }
        return true;
    }

    /// Producer: appends sample(i) for i in [0, n), as far as there is room. Returns the
    /// number written.
    template <class Sample> uint32_t write(uint32_t n, Sample sample) noexcept {
        const uint64_t w = writeIdx_.load(std::memory_order_relaxed);
        const uint64_t r = readIdx_.load(std::memory_order_acquire);
        const uint32_t room = CAPACITY - uint32_t(w - r);
        const uint32_t k = std::min(n, room);
        for (uint32_t i = 0; i < k; ++i) buf_[(w + i) & (CAPACITY - 1)] = sample(i);
        writeIdx_.store(w + k, std::memory_order_release);
        if (k < n) dropped_.fetch_add(n - k, std::memory_order_relaxed);
        return k;
    }

    /// Consumer: moves up to max samples out, oldest first. Returns the number read.
    uint32_t read(float* dst, uint32_t max) noexcept {
        const uint64_t r = readIdx_.load(std::memory_order_relaxed);
        const uint64_t w = writeIdx_.load(std::memory_order_acquire);
        const uint32_t k = std::min(max, uint32_t(w - r));
        for (uint32_t i = 0; i < k; ++i) dst[i] = buf_[(r + i) & (CAPACITY - 1)];
        readIdx_.store(r + k, std::memory_order_release);
        return k;
    }

    /// Consumer: forgets whatever waits (samples from before the tuner opened).
    void skipAll() noexcept { readIdx_.store(writeIdx_.load(std::memory_order_acquire), std::memory_order_release); }

    /// Samples written since the instance was made, and samples dropped for want of room.
    uint64_t written() const noexcept { return writeIdx_.load(std::memory_order_acquire); }
    /// Samples read or skipped since the instance was made.
    uint64_t taken() const noexcept { return readIdx_.load(std::memory_order_acquire); }
    uint64_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

  private:
    std::unique_ptr<float[]> buf_;
    alignas(64) std::atomic<uint64_t> writeIdx_{0};
    alignas(64) std::atomic<uint64_t> readIdx_{0};
    std::atomic<uint64_t> dropped_{0};
};

struct TunerLink {
    static constexpr double REF_MIN = 430.0, REF_MAX = 450.0, REF_DEFAULT = 440.0;

    SampleRing ring;
    /// The tuner is showing: the audio thread copies its input into the ring. Set (release)
    /// only after the ring's storage exists.
    std::atomic<bool> open{false};
    /// Editor state kept with the instance's state: silence the output while the tuner is
    /// open, and the pitch of A4 the notes are named against.
    std::atomic<bool> mute{false};
    std::atomic<double> refHz{REF_DEFAULT};
    /// Sample rate of what the ring holds (written by the audio thread while open).
    std::atomic<double> rate{0.0};
    /// Audio thread only: the gain of the mute's fade.
    float muteGain = 1.0f;
};
