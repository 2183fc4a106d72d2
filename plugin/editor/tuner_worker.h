// The tuner's thread: reads the input ring and tracks the pitch away from the host's main
// thread; the editor's timer picks up the latest reading.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

struct TunerLink;

namespace hgui {

/// What the tuner shows: a pitch, or none.
struct TunerReading {
    bool valid = false;
    double hz = 0.0;
};

/// One thread while the tuner is open: every 10 ms it drains the ring into the pitch
/// tracker. Made by the editor on the main thread; the destructor stops and joins it.
class TunerWorker {
  public:
    explicit TunerWorker(TunerLink& link) : link_(link) {}
    ~TunerWorker();
    TunerWorker(const TunerWorker&) = delete;
    TunerWorker& operator=(const TunerWorker&) = delete;

    /// Starts the thread. False when it cannot be started.
    bool start();
    /// The latest reading (any thread).
    TunerReading reading();
    /// The ring's read count (SampleRing::taken) behind the latest reading (for tests).
    uint64_t analysed() const noexcept { return analysed_.load(std::memory_order_acquire); }

  private:
    void run();

    TunerLink& link_;
    std::mutex m_;
    std::condition_variable wake_;
    bool stop_ = false;
    TunerReading reading_;
    std::atomic<uint64_t> analysed_{0};
    std::thread thread_;
};

} // namespace hgui
