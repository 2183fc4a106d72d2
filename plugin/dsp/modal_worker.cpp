// The decomposition thread: a ticket counter to sleep on and one slot per runner.
#include "plugin/dsp/modal_worker.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace aor {

ModalWorker::~ModalWorker() {
    if (thread_.joinable()) {
        stop_.store(true, std::memory_order_release);
        ticket_.fetch_add(1, std::memory_order_release);
        ticket_.notify_one();
        thread_.join();                // at most one decomposition to finish
    }
    for (int k = 0; k < count_; ++k) runners_[k]->detachWorker();
    for (int k = 0; k < taskCount_; ++k) tasks_[k]->worker = nullptr;
}

bool ModalWorker::add(WorkerTask& t) noexcept {
    if (taskCount_ == MAX_TASKS || thread_.joinable()) return false;
    tasks_[taskCount_++] = &t;
    t.worker = this;
    return true;
}

bool ModalWorker::add(LinRunner& r) {
    if (count_ == MAX_RUNNERS || thread_.joinable()) return false;
    ModalJob* job = r.attachWorker(this);
    if (!job) return false;
    runners_[count_] = &r;
    jobs_[count_] = job;
    ++count_;
    return true;
}

bool ModalWorker::start() noexcept {
    try {
        thread_ = std::thread([this] { loop(); });
        return true;
    } catch (...) {
        for (int k = 0; k < count_; ++k) runners_[k]->detachWorker();
        for (int k = 0; k < taskCount_; ++k) tasks_[k]->worker = nullptr;
        count_ = taskCount_ = 0;
        return false;
    }
}

void ModalWorker::wake() noexcept {
    ticket_.fetch_add(1, std::memory_order_release);
    ticket_.notify_one();              // a futex wake only when the thread sleeps
}

void ModalWorker::loop() noexcept {
#if defined(__SSE__)
    // The audio thread decomposes with flush-to-zero too when the worker is late: the same
    // arithmetic gives the same modal form wherever it ran.
    _mm_setcsr(_mm_getcsr() | 0x8040u);
#endif
    for (;;) {
        // Read before scanning: a job queued after the scan has moved the ticket on, so the
        // wait below returns at once instead of sleeping on it.
        const uint32_t seen = ticket_.load(std::memory_order_acquire);
        if (stop_.load(std::memory_order_acquire)) return;
        for (int k = 0; k < count_; ++k) {
            ModalJob& j = *jobs_[k];
            int queued = ModalJob::QUEUED;
            if (!j.state.compare_exchange_strong(queued, ModalJob::BUSY, std::memory_order_acquire)) continue;
            j.ok = j.solver.decompose(j.eqs, j.out);
            j.cond = j.solver.lastCond();
            j.state.store(ModalJob::DONE, std::memory_order_release);
        }
        for (int k = 0; k < taskCount_; ++k) {
            WorkerTask& t = *tasks_[k];
            int queued = ModalJob::QUEUED;
            if (!t.state.compare_exchange_strong(queued, ModalJob::BUSY, std::memory_order_acquire)) continue;
            t.run();
            t.state.store(ModalJob::DONE, std::memory_order_release);
        }
        ticket_.wait(seen, std::memory_order_acquire);
    }
}

} // namespace aor
