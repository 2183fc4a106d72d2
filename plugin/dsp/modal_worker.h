// The background thread that decomposes still preamp systems into modal form, so the audio
// thread never spends a decomposition's 100-odd microseconds inside one process call.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "plugin/dsp/lin_runner.h"
#include "plugin/dsp/modal_form.h"

namespace aor {

/// One runner's hand-over slot. Ownership passes with `state`: FREE and DONE belong to the
/// audio thread, QUEUED is handed over (the audio thread may still take it back with a
/// compare-exchange), BUSY belongs to the worker. Every buffer is sized by the audio-thread
/// owner before it queues, so the worker allocates nothing either.
struct ModalJob {
    enum : int { FREE, QUEUED, BUSY, DONE };
    std::atomic<int> state{FREE};
    RunEqs eqs;                        // the system to decompose (no probe outputs)
    ModalEqs out;                      // its modal form when ok
    ModalSolver solver;
    bool ok = false;                   // written by the worker before DONE
    double cond = 0.0;                 // the solver's condition number, likewise
    uint64_t system = 0;               // which system of the runner it was made for
};

/// Other work an owner hands to the worker, in the same way: the owner fills it while FREE
/// or DONE, stores QUEUED and calls wake(); the worker runs run() between BUSY and DONE. It
/// must not allocate once its owner has sized it.
struct WorkerTask {
    std::atomic<int> state{ModalJob::FREE};
    ModalWorker* worker = nullptr;     // set while a worker holds the task
    virtual void run() noexcept = 0;

protected:
    ~WorkerTask() = default;
};

/// Decomposes the jobs of the runners added to it, and runs the tasks added to it, one at a
/// time, on its own thread. The
/// audio thread hands a job over with a store and a futex wake and never waits for it.
class ModalWorker {
public:
    static constexpr int MAX_RUNNERS = 4;

    ModalWorker() = default;
    /// Stops and joins the thread, then detaches the runners.
    ~ModalWorker();
    ModalWorker(const ModalWorker&) = delete;
    ModalWorker& operator=(const ModalWorker&) = delete;

    /// Main thread, before start(): the runner hands its decompositions over from now on.
    /// Allocates the runner's slot; false when MAX_RUNNERS are already added.
    bool add(LinRunner& r);
    /// Main thread, before start(): the worker runs `t` whenever it is queued. False when
    /// MAX_TASKS are already added.
    bool add(WorkerTask& t) noexcept;
    static constexpr int MAX_TASKS = 4;
    /// Main thread: starts the thread. False when it cannot be started; the runners are then
    /// detached again and decompose in place as before.
    bool start() noexcept;

    /// Audio thread: a job was queued. No allocation, no lock.
    void wake() noexcept;

private:
    void loop() noexcept;

    LinRunner* runners_[MAX_RUNNERS] = {};
    ModalJob* jobs_[MAX_RUNNERS] = {};
    int count_ = 0;
    WorkerTask* tasks_[MAX_TASKS] = {};
    int taskCount_ = 0;
    std::atomic<uint32_t> ticket_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace aor
