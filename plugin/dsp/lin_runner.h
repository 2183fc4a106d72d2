// Runs a compiled state-space system sample by sample and cross-fades between systems.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "plugin/dsp/aligned_buf.h"
#include "plugin/dsp/lin_net.h"
#include "plugin/dsp/modal_form.h"

namespace aor {

class ModalWorker;
struct ModalJob;

/// The equations of one system in the runner's layout: A is stored transposed
/// (column k of A contiguous at AT[k·ld]), every row padded with zeros to `ld`, a multiple
/// of 8, and 64-byte aligned, so the per-sample product vectorises at full width.
struct RunEqs {
    int n = 0;
    int ld = 0;
    AlignedBuf AT;                     // n·ld: AT[k·ld + i] = A(i, k)
    AlignedBuf B, G, C;                // ld each, zero beyond n
    double D = 0.0;
    std::vector<std::vector<double>> Cp; // carried along, not evaluated
    std::vector<double> Dp;

    /// Copies `sys` in. Allocates only when a buffer is too small.
    void load(const LinSys& sys);
    /// Copies the equations of `o` (not the probe outputs Cp, Dp). Allocates only when a
    /// buffer is too small.
    void copyEquations(const RunEqs& o);
    void swap(RunEqs& o) noexcept;
};

/// Executes a LinSys (trapezoidal companion states) and, when a new system arrives while
/// one is running, fades from the old output equations to the new ones over `fadeLen`
/// samples on one shared state vector. Audio thread only.
///
/// While no fade runs, the system is run in real modal form (ModalEqs), decomposed once per
/// new system on the first still run; systems that decompose badly stay on the dense
/// product. In modal form `s` and `vc` are brought up to date only by syncState(), which
/// set() calls itself.
///
/// With a ModalWorker attached, the decomposition runs on the worker's thread instead: the
/// owner calls collectModal() at points that do not depend on how the host cuts its blocks,
/// and the dense product runs until a result is installed there.
class LinRunner {
public:
    LinRunner();
    ~LinRunner();
    LinRunner(LinRunner&&) noexcept;   // only without a worker: it holds the runner's address
    LinRunner& operator=(LinRunner&&) noexcept;

    int n = 0;                         // states of the running system; 0 before the first
    RunEqs cur;                        // the running system
    int nOld = 0;
    RunEqs old;                        // the previous system, while fading
    bool fading = false;
    double pos = 1.0;                  // fade position; 1 = the running system alone
    AlignedBuf s;                      // states (capacitor history currents), padded to cur.ld
    AlignedBuf vc;                     // capacitor voltages of the last sample, padded
    double scale = 1.0;                // output divisor of the running system
    double scaleOld = 1.0;
    int fadeLen = 256;

    /// Installs a system; with `crossfade` and a system already running, fades over
    /// `fadeLen` samples. The states carry over unless the state count changes (then
    /// they are zeroed and no fade happens). Allocates only when a buffer must grow.
    void set(const LinSys& sys, double scale, bool crossfade);

    /// One sample. No allocation.
    double step(double u) noexcept { double y; run(&u, &y, 1); return y; }

    /// `count` samples from `x` into `y` (may be the same array). No allocation.
    void run(const double* x, double* y, int count) noexcept;

    /// Zero state, no fade.
    void reset() noexcept;

    /// False keeps the dense product at all times (reference runs, comparisons).
    bool allowModal = true;
    /// A runner that may already hold the decomposition of the same system (the other
    /// channel); set by the caller around a call, consulted before decomposing.
    const LinRunner* twin = nullptr;

    /// Switches to the modal path now if no fade runs and the system has, or gets, a usable
    /// decomposition (decomposing here at most once per system; with a worker, only one
    /// installed by collectModal counts). True when the path is on.
    bool goModal() noexcept;

    /// Control steps from handing a job to the worker until its result may be installed. The
    /// worker needs a fraction of a millisecond; waiting a fixed number of steps makes the
    /// switch to modal form happen at the same sample in every run, however fast it went.
    static constexpr int MODAL_DELAY_STEPS = 4;
    /// With a worker, audio thread, at a control step while the system is still: hands the
    /// running system to the worker if it has not been, and installs a finished result (or
    /// the twin's decomposition of the same system) once MODAL_DELAY_STEPS steps have passed;
    /// a job not done by then is decomposed here instead, so renders do not depend on the
    /// worker's timing. Never waits, no allocation once the job's buffers are sized. No-op
    /// without a worker.
    void collectModal() noexcept;
    /// ModalWorker::add: from now on decompositions go to `w` through the returned slot,
    /// sized for the running system. Main thread, not while processing.
    ModalJob* attachWorker(ModalWorker* w);
    /// The worker is gone: decompositions happen in place again. Main thread.
    void detachWorker() noexcept;
    /// True while the modal path runs.
    bool modalActive() const noexcept { return modalOn_; }
    /// Takes over `o`'s decomposition when `o` runs a bytewise identical system and this
    /// runner has none yet, so two channels decompose once. No allocation.
    void adoptModal(const LinRunner& o) noexcept;
    /// True when both run in modal form with identical equations, so runPair applies.
    bool pairsWith(const LinRunner& o) const noexcept;
    /// Runs two runners that pair (pairsWith) on their own inputs, sharing the coefficients.
    static void runPair(LinRunner& a, const double* xa, double* ya, LinRunner& b, const double* xb,
                        double* yb, int count) noexcept;
    /// Brings `s` and `vc` up to date from the modal state. No allocation.
    void syncState() noexcept;
    /// A bound on how far the states can still swing from what the runner holds now, as it
    /// runs on with no input: in modal form each mode's largest reach into the states (a
    /// small state can hide large modes that cancel and grow apart again), otherwise the
    /// largest state. No allocation.
    double stateReach() const noexcept;
    /// Condition number of this runner's last decomposition: 0 before any, infinite when it
    /// failed before the eigenvectors.
    double modalCond() const noexcept { return solver_ ? cond_ : INFINITY; }

    /// State count the states are currently sized for.
    int stateCount() const noexcept { return sCount_; }

    /// Rank of the difference between the new and the old A during the current fade, or
    /// -1 when the fade runs both systems in full (the difference is not of low rank).
    int fadeRank() const noexcept { return rank_; }

    /// Largest rank of A - AOld that a fade exploits.
    static constexpr int MAX_FADE_RANK = 8;

private:
    void prepareFade() noexcept;
    bool sameAsRunning(const LinSys& sys) const noexcept;
    void afterModalRun(double* y, int count) noexcept; // divisor; s and vc now lag
    bool twinRunsSame() noexcept;      // twin runs this very system (cached per pair of systems)
    void queueJob() noexcept;

    // Modal path.
    std::unique_ptr<ModalSolver> solver_; // only for systems the solver can take
    ModalEqs modal_;
    AlignedBuf z_, zPrev_;             // modal state, and the state before the last sample
    double uLast_ = 0.0;               // input of the last sample
    bool modalOn_ = false;             // z_ holds the state
    bool modalValid_ = false;          // modal_ belongs to the running system
    bool modalTried_ = false;          // a decomposition of the running system was tried
    bool physStale_ = false;           // s and vc lag behind z_
    double cond_ = 0.0;                // condition number of the last decomposition
    uint64_t system_ = 0;              // counts the distinct systems set() installed

    // Worker hand-over (absent without a worker).
    ModalWorker* worker_ = nullptr;
    std::unique_ptr<ModalJob> job_;
    int stepsQueued_ = 0;              // control steps since the running system's job was queued
    int stepsStill_ = 0;               // collectModal calls since the running system was set
    const LinRunner* sameTwin_ = nullptr; // the twinRunsSame() cache: for this twin,
    uint64_t sameTwinSys_ = 0, sameSys_ = UINT64_MAX; //   its system and ours,
    bool sameAnswer_ = false;          //   the answer

    int sCount_ = 0;
    AlignedBuf tmp_;                   // the old system's capacitor voltages during a fade
    // A control change alters a few elements of the circuit, so A - AOld = U·Vᵀ has low
    // rank; a fade then costs one full product plus 2·rank·n multiply-adds.
    int rank_ = -1;
    AlignedBuf lrU_, lrV_;             // MAX_FADE_RANK rows of ld each
    AlignedBuf lrR_;                   // n·ld work: the remainder of A - AOld
    AlignedBuf dB_;                    // B - BOld
};

} // namespace aor
