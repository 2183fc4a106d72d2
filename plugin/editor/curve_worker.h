// The editor's curve thread: computes response curves away from the host's main thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hgui {

/// Fills the current and the service curve. A job handed to the worker carries its own
/// inputs (values captured when it was made) and touches nothing shared.
using CurveFill = std::function<void(std::vector<double>&, std::vector<double>&)>;

/// One background thread per editor, started on the first post and joined by the
/// destructor. It runs one job at a time; a job posted while another waits replaces it,
/// so a fast knob turn computes only the latest setting.
class CurveWorker {
  public:
    CurveWorker() = default;
    ~CurveWorker();
    CurveWorker(const CurveWorker&) = delete;
    CurveWorker& operator=(const CurveWorker&) = delete;

    /// Queues job for the plot key. False when the thread cannot be started; the caller
    /// then computes in place.
    bool post(std::string key, CurveFill job);
    /// A finished result is waiting to be taken (lock-free check, for the timer tick).
    bool ready() const noexcept { return done.load(std::memory_order_acquire); }
    /// Moves the latest finished curves out. False when none waits.
    bool take(std::string& key, std::vector<double>& current, std::vector<double>& service);
    /// The key of a job queued or running, empty when the thread is idle.
    std::string pendingKey();

  private:
    void run();

    std::mutex m;
    std::condition_variable wake;
    std::thread thread;
    bool stop = false;
    CurveFill job;               // queued, not started
    std::string jobKey;
    std::string runningKey;      // empty when idle
    bool hasResult = false;
    std::string resultKey;
    std::vector<double> resultCurrent, resultService;
    std::atomic<bool> done{false};
};

} // namespace hgui
