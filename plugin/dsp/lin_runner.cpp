// The runner: trapezoidal state update with a linear cross-fade of the output equations.
// The per-sample product A·s is the hot path of the whole plug-in; it is written on
// 4-wide vectors over the transposed, padded A and multi-versioned at run time.
#include "plugin/dsp/lin_runner.h"

#include "plugin/dsp/modal_loop.h"
#include "plugin/dsp/modal_worker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "plugin/dsp/vec4.h"

namespace aor {

void RunEqs::load(const LinSys& sys) {
    n = sys.n;
    ld = (n + 7) & ~7;
    AT.assignZeros(static_cast<size_t>(n) * ld);
    B.assignZeros(ld);
    G.assignZeros(ld);
    C.assignZeros(ld);
    for (int i = 0; i < n; ++i) {
        const double* row = sys.A.data() + static_cast<size_t>(i) * n;
        for (int k = 0; k < n; ++k) AT[static_cast<size_t>(k) * ld + i] = row[k];
        B[i] = sys.B[i];
        G[i] = sys.G[i];
        C[i] = sys.C[i];
    }
    D = sys.D;
    Cp.resize(sys.Cp.size());
    for (size_t q = 0; q < Cp.size(); ++q) Cp[q].assign(sys.Cp[q].begin(), sys.Cp[q].end());
    Dp.assign(sys.Dp.begin(), sys.Dp.end());
}

void RunEqs::copyEquations(const RunEqs& o) {
    n = o.n;
    ld = o.ld;
    auto copy = [](AlignedBuf& to, const AlignedBuf& from) {
        to.assignZeros(from.size());
        if (from.size()) std::memcpy(to.data(), from.data(), sizeof(double) * from.size());
    };
    copy(AT, o.AT);
    copy(B, o.B);
    copy(G, o.G);
    copy(C, o.C);
    D = o.D;
}

void RunEqs::swap(RunEqs& o) noexcept {
    std::swap(n, o.n);
    std::swap(ld, o.ld);
    AT.swap(o.AT);
    B.swap(o.B);
    G.swap(o.G);
    C.swap(o.C);
    std::swap(D, o.D);
    Cp.swap(o.Cp);
    Dp.swap(o.Dp);
}

bool LinRunner::sameAsRunning(const LinSys& sys) const noexcept {
    if (n == 0 || sys.n != n || !(sys.D == cur.D)) return false;
    for (int i = 0; i < n; ++i) {
        if (!(sys.B[i] == cur.B[i] && sys.G[i] == cur.G[i] && sys.C[i] == cur.C[i])) return false;
        const double* row = sys.A.data() + static_cast<size_t>(i) * n;
        for (int k = 0; k < n; ++k)
            if (!(row[k] == cur.AT[static_cast<size_t>(k) * cur.ld + i])) return false;
    }
    return true;
}

LinRunner::LinRunner() = default;
LinRunner::~LinRunner() = default;
LinRunner::LinRunner(LinRunner&&) noexcept = default;
LinRunner& LinRunner::operator=(LinRunner&&) noexcept = default;

void LinRunner::set(const LinSys& sys, double newScale, bool crossfade) {
    if (modalOn_) {
        syncState();
        modalOn_ = false;
    }
    // The same system again (a restart at an unchanged setting) keeps its decomposition.
    if (!sameAsRunning(sys)) {
        modalValid_ = false;
        modalTried_ = false;
        stepsStill_ = 0;
        ++system_;
    }
    if (n > 0 && crossfade) {
        cur.swap(old); // the previous equations stay exactly as they were
        nOld = n;
        scaleOld = scale;
        fading = true;
        pos = 0.0;
    } else {
        fading = false;
        pos = 1.0;
        scaleOld = newScale;
    }
    const bool first = n == 0;
    cur.load(sys);
    // Size the spare slot with the first system too: the first cross-fade then swaps into
    // storage that exists, instead of allocating on the audio thread.
    if (first) old.load(sys);
    n = sys.n;
    scale = newScale;
    if (sCount_ != n) {
        s.assignZeros(cur.ld);
        vc.assignZeros(cur.ld);
        tmp_.assignZeros(cur.ld);
        lrU_.assignZeros(static_cast<size_t>(MAX_FADE_RANK) * cur.ld);
        lrV_.assignZeros(static_cast<size_t>(MAX_FADE_RANK) * cur.ld);
        lrR_.assignZeros(static_cast<size_t>(n) * cur.ld);
        dB_.assignZeros(cur.ld);
        sCount_ = n;
    }
    if (n > 0 && n <= ModalSolver::MAX_N && modal_.n != n) {
        if (!solver_) solver_ = std::make_unique<ModalSolver>();
        modal_.size(n);
        z_.assignZeros(static_cast<size_t>(n) + 9);
        zPrev_.assignZeros(static_cast<size_t>(n) + 9);
    }
    if (fading && n != nOld) fading = false; // a fade needs matching states
    rank_ = -1;
    if (fading) prepareFade();
}

void LinRunner::reset() noexcept {
    s.zero();
    vc.zero();
    z_.zero();
    zPrev_.zero();
    physStale_ = false;
    fading = false;
    pos = 1.0;
}

bool LinRunner::goModal() noexcept {
    if (modalOn_) return true;
    if (!allowModal || n == 0 || !solver_ || (fading && pos < 1.0)) return false;
    if (!modalValid_ && worker_) return false; // collectModal installs it
    if (!modalValid_ && twin) adoptModal(*twin);
    if (!modalValid_) {
        if (modalTried_) return false;
        modalTried_ = true;
        const bool ok = solver_->decompose(cur, modal_);
        cond_ = solver_->lastCond();
        if (!ok) return false;
        modalValid_ = true;
    }
    const int zl = modal_.zLen;
    for (int k = 0; k < zl; ++k) {
        const double* w = modal_.W.data() + static_cast<size_t>(k) * n;
        double acc = 0.0;
        for (int j = 0; j < n; ++j) acc += w[j] * s[j];
        z_[k] = acc;
    }
    std::copy(z_.data(), z_.data() + zl, zPrev_.data());
    physStale_ = false;
    modalOn_ = true;
    return true;
}

ModalJob* LinRunner::attachWorker(ModalWorker* w) {
    auto job = std::make_unique<ModalJob>();
    if (n > 0 && n <= ModalSolver::MAX_N) { // sized now, so queueing on the audio thread does not allocate
        job->eqs.copyEquations(cur);
        job->out.size(n);
    }
    job_ = std::move(job);
    worker_ = w;
    stepsQueued_ = 0;
    return job_.get();
}

void LinRunner::detachWorker() noexcept {
    worker_ = nullptr;
    job_.reset();
    if (!modalValid_) modalTried_ = false; // a job that never came back: decompose in place
}

bool LinRunner::twinRunsSame() noexcept {
    if (!twin || !twin->worker_) return false;
    if (sameTwin_ != twin || sameTwinSys_ != twin->system_ || sameSys_ != system_) {
        sameTwin_ = twin;
        sameTwinSys_ = twin->system_;
        sameSys_ = system_;
        const LinRunner& o = *twin;
        const size_t bytes = sizeof(double) * static_cast<size_t>(cur.ld);
        sameAnswer_ = o.n == n && o.cur.ld == cur.ld && o.cur.D == cur.D &&
                      std::memcmp(o.cur.B.data(), cur.B.data(), bytes) == 0 &&
                      std::memcmp(o.cur.G.data(), cur.G.data(), bytes) == 0 &&
                      std::memcmp(o.cur.C.data(), cur.C.data(), bytes) == 0 &&
                      std::memcmp(o.cur.AT.data(), cur.AT.data(), bytes * static_cast<size_t>(n)) == 0;
    }
    return sameAnswer_;
}

void LinRunner::queueJob() noexcept {
    ModalJob& j = *job_;
    int st = j.state.load(std::memory_order_acquire);
    if (st == ModalJob::QUEUED && j.state.compare_exchange_strong(st, ModalJob::FREE, std::memory_order_acquire))
        st = ModalJob::FREE;           // taken back before the worker started on it
    if (st != ModalJob::FREE && st != ModalJob::DONE) return; // a stale job still runs: ask again later
    try {
        j.eqs.copyEquations(cur);      // allocates only if the system grew since attachWorker
        if (j.out.n != n) j.out.size(n);
    } catch (...) {
        j.state.store(ModalJob::FREE, std::memory_order_relaxed);
        modalTried_ = true;            // no memory: this system stays on the dense path
        return;
    }
    j.system = system_;
    j.state.store(ModalJob::QUEUED, std::memory_order_release);
    modalTried_ = true;
    stepsQueued_ = 0;
    worker_->wake();
}

void LinRunner::collectModal() noexcept {
    if (!worker_ || modalValid_ || !allowModal || n == 0 || !solver_ || (fading && pos < 1.0)) return;
    ++stepsStill_;
    if (twinRunsSame()) {
        // The other channel decomposes this very system and installs it on its fifth still
        // step; taking it on the same step (the other channel's block always runs first)
        // keeps both switches where they fall however the host cuts its blocks.
        if (stepsStill_ > MODAL_DELAY_STEPS) adoptModal(*twin);
        return;
    }
    ModalJob& j = *job_;
    if (!modalTried_) {
        queueJob();
        return;
    }
    if (stepsQueued_ < 0) return;      // decomposed here already and failed: stays dense
    ++stepsQueued_;
    int st = j.state.load(std::memory_order_acquire);
    if (st == ModalJob::DONE && j.system != system_) { // made for a system that is gone
        j.state.store(ModalJob::FREE, std::memory_order_relaxed);
        modalTried_ = false;
        return;
    }
    if (stepsQueued_ < MODAL_DELAY_STEPS) return;
    if (st == ModalJob::DONE) {
        cond_ = j.cond;
        if (j.ok) {
            std::swap(modal_, j.out);  // both sized alike: no allocation
            modalValid_ = true;
        }
        j.state.store(ModalJob::FREE, std::memory_order_relaxed);
        return;
    }
    // The worker is late: an offline render running far faster than real time, or a starved
    // thread. Decomposing here keeps the switch on the same sample in every run; a job still
    // queued is taken back, one already running finishes unused.
    if (st == ModalJob::QUEUED) j.state.compare_exchange_strong(st, ModalJob::FREE, std::memory_order_acquire);
    modalValid_ = solver_->decompose(cur, modal_);
    cond_ = solver_->lastCond();
    if (!modalValid_) stepsQueued_ = -1;
}

void LinRunner::adoptModal(const LinRunner& o) noexcept {
    if (modalValid_ || modalTried_ || !o.modalValid_ || !solver_ || o.modal_.n != n) return;
    if (!(o.n == n && o.cur.ld == cur.ld && o.cur.D == cur.D)) return;
    const size_t bytes = sizeof(double) * static_cast<size_t>(cur.ld);
    if (std::memcmp(o.cur.B.data(), cur.B.data(), bytes) != 0 || std::memcmp(o.cur.G.data(), cur.G.data(), bytes) != 0 ||
        std::memcmp(o.cur.C.data(), cur.C.data(), bytes) != 0 ||
        std::memcmp(o.cur.AT.data(), cur.AT.data(), bytes * static_cast<size_t>(n)) != 0)
        return;
    modal_.copyFrom(o.modal_);         // sized alike: copies into existing storage
    modalValid_ = modalTried_ = true;
}

bool LinRunner::pairsWith(const LinRunner& o) const noexcept {
    return modalOn_ && o.modalOn_ && this != &o && modal_.sameRun(o.modal_);
}

void LinRunner::syncState() noexcept {
    if (!modalOn_ || !physStale_) return;
    const int zl = modal_.zLen;
    double* prev = tmp_.data();
    for (int i = 0; i < n; ++i) {
        const double* t = modal_.T.data() + static_cast<size_t>(i) * zl;
        double now = 0.0, before = 0.0;
        for (int k = 0; k < zl; ++k) {
            now += t[k] * z_[k];
            before += t[k] * zPrev_[k];
        }
        s[i] = now;
        prev[i] = before;
    }
    // The last sample's capacitor voltages, from the state it started with.
    for (int i = 0; i < n; ++i) {
        double v = cur.B[i] * uLast_;
        for (int j = 0; j < n; ++j) v += cur.AT[static_cast<size_t>(j) * cur.ld + i] * prev[j];
        vc[i] = v;
    }
    physStale_ = false;
}

double LinRunner::stateReach() const noexcept {
    double m = 0.0;
    if (!modalOn_) {
        for (int i = 0; i < n; ++i) m = std::max(m, std::max(std::fabs(s[i]), std::fabs(vc[i])));
        return m;
    }
    const int zl = modal_.zLen;
    const int pairs = modal_.nrPad;
    for (int k = 0; k < zl; ++k) {
        // A pair's two parts turn into each other: both reach through either column.
        double amp = std::fabs(z_[k]);
        if (k >= pairs) {
            const int other = k < pairs + modal_.npPad ? k + modal_.npPad : k - modal_.npPad;
            amp = std::max(amp, std::fabs(z_[other]));
        }
        if (amp == 0.0) continue;
        double col = 0.0;
        for (int i = 0; i < n; ++i) col = std::max(col, std::fabs(modal_.T[static_cast<size_t>(i) * zl + k]));
        m = std::max(m, amp * col);
    }
    return m;
}

void LinRunner::afterModalRun(double* y, int count) noexcept {
    physStale_ = true;
    if (scale != 1.0)
        for (int t = 0; t < count; ++t) y[t] /= scale;
}

void LinRunner::runPair(LinRunner& a, const double* xa, double* ya, LinRunner& b, const double* xb,
                        double* yb, int count) noexcept {
    if (count <= 0) return;
    a.uLast_ = xa[count - 1];
    b.uLast_ = xb[count - 1];
    ModalLane lanes[2] = {{a.z_.data(), a.zPrev_.data(), xa, ya}, {b.z_.data(), b.zPrev_.data(), xb, yb}};
    modalRun(a.modal_, lanes, count, 2);
    a.afterModalRun(ya, count);
    b.afterModalRun(yb, count);
}

// Calls to the by-value vector helpers (vec4.h) are inlined; their vector ABI never shows.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

using namespace aor::vec;

// out = A·s + B·u for ld = N rows (N a multiple of 4 known at compile time).
template <int N>
[[gnu::always_inline]] inline void productFixed(const double* __restrict AT, const double* __restrict B,
                                                const double* __restrict s, double u,
                                                double* __restrict out) noexcept {
    constexpr int R = N / 4;
    v4d acc[R];
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) acc[r] = load4(B + 4 * r) * u;
    for (int j = 0; j < N; ++j) {
        const v4d sj = v4d{} + s[j];
        const double* col = AT + j * N;
#pragma GCC unroll 16
        for (int r = 0; r < R; ++r) acc[r] += load4(col + 4 * r) * sj;
    }
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) store4(out + 4 * r, acc[r]);
}

// The same for any state count; rows run to the padded length ld.
[[gnu::always_inline]] inline void productAny(const double* __restrict AT, const double* __restrict B,
                                              const double* __restrict s, double u, int n, int ld,
                                              double* __restrict out) noexcept {
    for (int i = 0; i < ld; i += 4) store4(out + i, load4(B + i) * u);
    for (int j = 0; j < n; ++j) {
        const v4d sj = v4d{} + s[j];
        const double* col = AT + static_cast<size_t>(j) * ld;
        for (int i = 0; i < ld; i += 4) store4(out + i, load4(out + i) + load4(col + i) * sj);
    }
}

[[gnu::always_inline]] inline double dot(const double* __restrict c, const double* __restrict s,
                                         int ld) noexcept {
    v4d acc0{}, acc1{};
    int i = 0;
    for (; i + 8 <= ld; i += 8) {
        acc0 += load4(c + i) * load4(s + i);
        acc1 += load4(c + i + 4) * load4(s + i + 4);
    }
    for (; i < ld; i += 4) acc0 += load4(c + i) * load4(s + i);
    return hsum(acc0 + acc1);
}

// A - AOld = U·Vᵀ by Gaussian elimination with complete pivoting, stopped when what
// remains is at the rounding level of A itself (each step peels off one rank-1 term).
// The largest entry is found column by column, on vectors. Returns the rank, or -1 when
// it would exceed `maxRank` or a coefficient is not finite. Runs once per cross-fade.
__attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
int lowRankSplit(const RunEqs& cur, const RunEqs& old, int n, double* R, double* U, double* V,
                 double* dB, int maxRank) noexcept {
    const int ld = cur.ld;
    const size_t total = static_cast<size_t>(n) * ld;
    v4d big{}, bad{};
    for (size_t k = 0; k < total; k += 4) {
        const v4d a = load4(cur.AT.data() + k), b = load4(old.AT.data() + k);
        store4(R + k, a - b);
        const v4d m = abs4(a) > abs4(b) ? abs4(a) : abs4(b);
        big = m > big ? m : big;
        bad += a * 0.0 + b * 0.0;    // NaN as soon as any coefficient is not finite
    }
    if (hsum(bad) != 0.0) return -1;
    const double tol = 1e-14 * hmax(big);
    for (int q = 0;; ++q) {
        double best = 0.0;
        int kStar = 0;
        for (int k = 0; k < n; ++k) {
            const double* col = R + static_cast<size_t>(k) * ld;
            v4d m{};
            for (int i = 0; i < ld; i += 4) {
                const v4d a = abs4(load4(col + i));
                m = a > m ? a : m;
            }
            const double cm = hmax(m);
            if (cm > best) { best = cm; kStar = k; }
        }
        if (best <= tol) {
            for (int i = 0; i < ld; ++i) dB[i] = cur.B[i] - old.B[i];
            return q;
        }
        if (q == maxRank) return -1;
        const double* colStar = R + static_cast<size_t>(kStar) * ld;
        int iStar = 0;
        while (std::fabs(colStar[iStar]) != best) ++iStar;
        double* u = U + static_cast<size_t>(q) * ld;
        double* v = V + static_cast<size_t>(q) * ld;
        const double pivot = colStar[iStar];
        for (int i = 0; i < ld; ++i) u[i] = colStar[i];
        for (int k = 0; k < ld; ++k) v[k] = k < n ? R[static_cast<size_t>(k) * ld + iStar] / pivot : 0.0;
        for (int k = 0; k < n; ++k) {
            const v4d c = v4d{} + v[k];
            double* col = R + static_cast<size_t>(k) * ld;
            for (int i = 0; i < ld; i += 4) store4(col + i, load4(col + i) - load4(u + i) * c);
        }
    }
}

// The fade's view of A - AOld = U·Vᵀ and B - BOld; rank < 0: none.
struct FadeDiff {
    int rank;
    const double* U;
    const double* V;
    const double* dB;
};

// One sample; N = 0 selects the run-time size path. Returns y before the divisor.
template <int N>
[[gnu::always_inline]] inline double sampleStep(const RunEqs& cur, const RunEqs& old, bool fade,
                                                double pos, double* __restrict s,
                                                double* __restrict vc, double* __restrict tmp,
                                                double u, const FadeDiff& diff) noexcept {
    const int ld = N ? N : cur.ld;
    double y;
    auto product = [&](const RunEqs& e, double* out) {
        if constexpr (N != 0) productFixed<N>(e.AT.data(), e.B.data(), s, u, out);
        else productAny(e.AT.data(), e.B.data(), s, u, e.n, ld, out);
    };
    if (fade && diff.rank >= 0) {
        // vc = f + pos·(e - f) with f = AOld·s + BOld·u and e - f = U·(Vᵀ·s) + (B - BOld)·u.
        const double q = 1.0 - pos;
        product(old, vc);
        double w[LinRunner::MAX_FADE_RANK];
        for (int r = 0; r < diff.rank; ++r) w[r] = pos * dot(diff.V + r * ld, s, ld);
        const v4d pu = v4d{} + pos * u;
        for (int i = 0; i < ld; i += 4) {
            v4d d = load4(vc + i) + load4(diff.dB + i) * pu;
            for (int r = 0; r < diff.rank; ++r) d += load4(diff.U + r * ld + i) * w[r];
            store4(vc + i, d);
        }
        y = (pos * cur.D + q * old.D) * u + pos * dot(cur.C.data(), s, ld) + q * dot(old.C.data(), s, ld);
    } else if (fade) {
        const double q = 1.0 - pos;
        product(cur, vc);
        product(old, tmp);
        const v4d pv = v4d{} + pos, qv = v4d{} + q;
        for (int i = 0; i < ld; i += 4) store4(vc + i, pv * load4(vc + i) + qv * load4(tmp + i));
        // Σ (pos·C_i + (1-pos)·COld_i)·s_i
        y = (pos * cur.D + q * old.D) * u + pos * dot(cur.C.data(), s, ld) + q * dot(old.C.data(), s, ld);
    } else {
        product(cur, vc);
        y = cur.D * u + dot(cur.C.data(), s, ld);
    }
    const double* G = cur.G.data();
    for (int i = 0; i < ld; i += 4) store4(s + i, load4(G + i) * load4(vc + i) - load4(s + i));
    return y;
}

template <int N>
[[gnu::always_inline]] inline void runLoop(LinRunner& r, double* tmp, const FadeDiff& diff,
                                           const double* x, double* y, int count) noexcept {
    double* s = r.s.data();
    double* vc = r.vc.data();
    const double step = 1.0 / r.fadeLen;
    for (int t = 0; t < count; ++t) {
        const double u = x[t];
        const bool fade = r.fading && r.pos < 1.0;
        double d;
        double out;
        if (fade) {
            d = r.pos * r.scale + (1.0 - r.pos) * r.scaleOld;
            out = sampleStep<N>(r.cur, r.old, true, r.pos, s, vc, tmp, u, diff);
            r.pos = std::min(1.0, r.pos + step);
        } else {
            d = r.scale;
            out = sampleStep<N>(r.cur, r.old, false, 1.0, s, vc, tmp, u, diff);
        }
        y[t] = out / d;
    }
}

// Only the direct term when there are no states; the fade position still advances.
void runDirect(LinRunner& r, const double* x, double* y, int count) noexcept {
    const double step = 1.0 / r.fadeLen;
    for (int t = 0; t < count; ++t) {
        const double u = x[t];
        if (r.fading && r.pos < 1.0) {
            const double d = r.pos * r.scale + (1.0 - r.pos) * r.scaleOld;
            y[t] = ((r.pos * r.cur.D + (1.0 - r.pos) * r.old.D) * u) / d;
            r.pos = std::min(1.0, r.pos + step);
        } else {
            y[t] = (r.cur.D * u) / r.scale;
        }
    }
}

// Multi-versioned at load time: baseline x86-64, AVX2+FMA, and AVX-512.
__attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
void runStates(LinRunner& r, double* tmp, const FadeDiff& diff, const double* x, double* y,
               int count) noexcept {
    if (r.cur.ld == 32) runLoop<32>(r, tmp, diff, x, y, count);
    else runLoop<0>(r, tmp, diff, x, y, count);
}

} // namespace

void LinRunner::prepareFade() noexcept {
    rank_ = lowRankSplit(cur, old, n, lrR_.data(), lrU_.data(), lrV_.data(), dB_.data(), MAX_FADE_RANK);
}

void LinRunner::run(const double* x, double* y, int count) noexcept {
    if (n == 0) {
        runDirect(*this, x, y, count);
        return;
    }
    if (count <= 0) return;
    if (goModal()) {
        uLast_ = x[count - 1];         // read before y, which may be x, is written
        ModalLane lane{z_.data(), zPrev_.data(), x, y};
        modalRun(modal_, &lane, count, 1);
        afterModalRun(y, count);
        return;
    }
    const FadeDiff diff{rank_, lrU_.data(), lrV_.data(), dB_.data()};
    runStates(*this, tmp_.data(), diff, x, y, count);
}

} // namespace aor
