// Zero-latency convolution of one channel with a fixed impulse response.
#pragma once

#include <cstddef>
#include <memory>

namespace q729 {

/// One channel's convolver. Built and destroyed off the audio thread (allocation, FFT plans,
/// and FFTW's process-wide planner lock); in between, process() and reset() allocate
/// nothing, take no lock and are safe on the audio thread. The first output sample of an
/// impulse is the response's first sample: no latency.
class PartitionedConvolver {
public:
    PartitionedConvolver();
    ~PartitionedConvolver();
    PartitionedConvolver(const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator=(const PartitionedConvolver&) = delete;

    /// Takes a copy of ir[0, length) and sets up the partitions for calls of up to maxBlock
    /// frames (longer calls are split inside). False when memory is short or length is 0;
    /// the convolver then keeps the response it had. Not on the audio thread.
    bool init(const float* ir, size_t length, size_t maxBlock);

    /// y = (ir * x)[n] for the next n input frames, continuing from the previous call.
    /// in and out may be the same buffer. Any n, 1 to many thousands, varying call to call.
    void process(const float* in, float* out, size_t n) noexcept;

    /// Forgets the input history: the next call starts from silence (at the grid phase
    /// setPhase gave).
    void reset() noexcept;

    /// Where the next input frame falls in the 128-frame block grid whose block ends carry
    /// the transforms (0-127).
    size_t phase() const noexcept;

    /// On a convolver that has taken no input since init or reset: its block grid starts
    /// `frames` (mod 128) frames in, as if that many zeros had come first, and reset()
    /// returns to it. The output is the same; convolvers that run side by side at different
    /// phases do their block-end work in different calls.
    void setPhase(size_t frames) noexcept;

    size_t length() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace q729
