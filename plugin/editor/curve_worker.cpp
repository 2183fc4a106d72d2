// The editor's curve thread: a queue of one job and a slot for one result.
#include "plugin/editor/curve_worker.h"

#include <utility>

namespace hgui {

// Runs curve jobs on a thread that sleeps until post or the destructor wakes it. The mutex guards
// the job, the keys and the result, but is released while a job computes, so post, take and
// pendingKey need not wait for it. A finished result stays until take moves it out or a newer one
// replaces it.
CurveWorker::~CurveWorker() {
    {
        std::lock_guard<std::mutex> lk(m);
        stop = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();  // waits for at most one computation
}

bool CurveWorker::post(std::string key, CurveFill fill) {
    std::lock_guard<std::mutex> lk(m);
    if (!thread.joinable()) {
        try {
            thread = std::thread([this] { run(); });
        } catch (...) {
            // Nothing has been queued yet, so the caller still has the work to do.
            return false;
        }
    }
    job = std::move(fill);
    jobKey = std::move(key);
    wake.notify_one();
    return true;
}

bool CurveWorker::take(std::string& key, std::vector<double>& current, std::vector<double>& service) {
    std::lock_guard<std::mutex> lk(m);
    if (!hasResult) return false;
    key = std::move(resultKey);
    current.swap(resultCurrent);
    service.swap(resultService);
    hasResult = false;
    done.store(false, std::memory_order_release);
    return true;
}

std::string CurveWorker::pendingKey() {
    std::lock_guard<std::mutex> lk(m);
    // A waiting job is newer than the running one, so its key wins.
    return job ? jobKey : runningKey;
}

void CurveWorker::run() {
    std::unique_lock<std::mutex> lk(m);
    for (;;) {
        wake.wait(lk, [this] { return stop || job; });
        if (stop) return;
        CurveFill fill = std::move(job);
        // A moved-from std::function may still test as set, which would start the loop again.
        job = nullptr;
        runningKey = std::move(jobKey);
        lk.unlock();
        std::vector<double> current, service;
        bool ok = true;
        try {
            fill(current, service);
        } catch (...) {
            ok = false;  // nothing to show; the plot keeps its old curves
        }
        lk.lock();
        if (ok) {
            // Copied under the lock together with its curves, so take gets a matching set.
            resultKey = runningKey;
            resultCurrent.swap(current);
            resultService.swap(service);
            hasResult = true;
            done.store(true, std::memory_order_release);
        }
        runningKey.clear();
    }
}

} // namespace hgui
