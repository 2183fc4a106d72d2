// Engine cost per sample against the machine's limit.
//
//   build/bench/dsp/dsp_bench
//
// prints, after Google Benchmark's table, a summary: ns per sample and real-time factor
// at 48 kHz for one channel in three cases, the time of the same number of
// double-precision FMAs in a tight loop on L1 data (n² + 3n = 1120 for the 32-state
// preamp: A·s, B·u, C·s and G·vc), and the two ratios the design aims at
// (still within 2x of the FMA bound, sweeping within 2x of still). Each case runs five
// times; the summary takes the best.
//
// Then the still preamp in modal form: per sample and channel with both channels stepping
// together, against the dense product; the worst 64-frame block around a decomposition;
// and the whole plug-in (stereo, power amp and speaker on) loaded through dlopen. Those
// figures are CPU time of the measuring thread, best of several rounds, so that other work
// on a shared machine inflates them as little as possible.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "plugin/dsp/amp_circuit.h"
#include "plugin/dsp/hcore.h"
#include "whole_plugin.h"

namespace {

constexpr double FS = 48000.0;
constexpr int BLOCK = 256;
constexpr int N = 32;
constexpr int FMAS_PER_SAMPLE = N * N + 3 * N;

// A steady input: a few seconds of a bass-like tone, replayed block by block.
const std::vector<float>& tone() {
    static const std::vector<float> t = [] {
        std::vector<float> v(1 << 16);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 82.4 * i / FS) +
                                      0.1 * std::sin(2.0 * M_PI * 247.0 * i / FS));
        return v;
    }();
    return t;
}

q729::HSetting panelDefaults() {
    q729::HSetting s;
    s.treble = s.bass = s.middle = s.volume = 0.15;
    return s;
}

void runEngine(benchmark::State& state, q729::HSetting s, bool sweep, bool modal = true) {
    q729::HCore core(FS);
    core.runner.allowModal = modal;
    core.setTarget(q729::STANDARD_PARTS, s);
    const std::vector<float>& in = tone();
    std::vector<float> buf(BLOCK);
    size_t at = 0;
    auto next = [&] {
        std::memcpy(buf.data(), in.data() + at, BLOCK * sizeof(float));
        at = (at + BLOCK) % in.size();
        core.block(buf.data(), BLOCK);
        benchmark::DoNotOptimize(buf.data());
    };
    for (int i = 0; i < 200; ++i) next(); // settle
    long k = 0;
    long rebuilds = 0;
    for (auto _ : state) {
        if (sweep) {
            // The volume target flips before the glide can settle, so the preamp is
            // rebuilt and cross-faded at every control step (every 256 samples).
            s.volume = ((k++ / 8) & 1) ? 0.8 : 0.05;
            core.setTarget(q729::STANDARD_PARTS, s);
            const double before = core.cur.volume;
            next();
            rebuilds += core.cur.volume != before;
        } else {
            next();
        }
    }
    state.SetItemsProcessed(state.iterations() * BLOCK);
    if (sweep) state.counters["rebuilt_blocks_%"] = 100.0 * rebuilds / std::max<long>(1, k);
}

void BM_EngineStill(benchmark::State& state) { runEngine(state, panelDefaults(), false, false); }

// The same with the still preamp in modal form, one channel, and two channels together.
void BM_EngineStillModal(benchmark::State& state) { runEngine(state, panelDefaults(), false, true); }

void BM_EngineStillModalPair(benchmark::State& state) {
    q729::HCore a(FS), b(FS);
    a.setTarget(q729::STANDARD_PARTS, panelDefaults());
    b.setTarget(q729::STANDARD_PARTS, panelDefaults());
    const std::vector<float>& in = tone();
    std::vector<float> l(BLOCK), r(BLOCK);
    size_t at = 0;
    auto next = [&] {
        std::memcpy(l.data(), in.data() + at, BLOCK * sizeof(float));
        std::memcpy(r.data(), in.data() + (at + 977) % (in.size() - BLOCK), BLOCK * sizeof(float));
        at = (at + BLOCK) % in.size();
        q729::HCore::blockPair(a, l.data(), b, r.data(), BLOCK);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
    };
    for (int i = 0; i < 200; ++i) next();
    if (!a.runner.pairsWith(b.runner)) state.SkipWithError("the channels do not run together");
    for (auto _ : state) next();
    state.SetItemsProcessed(state.iterations() * BLOCK * 2); // channel samples
}

// The preamp alone, still: dense product, modal form, modal form with two channels.
void runPreamp(benchmark::State& state, bool modal, bool pair) {
    aor::LinRunner a, b;
    a.allowModal = b.allowModal = modal;
    const aor::LinSys sys = q729::buildH(q729::STANDARD_PARTS, panelDefaults(), FS);
    a.set(sys, 1.0, false);
    b.set(sys, 1.0, false);
    std::vector<double> x(BLOCK), y(BLOCK), x2(BLOCK), y2(BLOCK);
    const std::vector<float>& in = tone();
    size_t at = 0;
    auto next = [&] {
        for (int i = 0; i < BLOCK; ++i) {
            x[i] = in[at + i];
            x2[i] = in[at + i + 977];
        }
        at = (at + BLOCK) % (in.size() - 2 * BLOCK - 977);
        if (pair) aor::LinRunner::runPair(a, x.data(), y.data(), b, x2.data(), y2.data(), BLOCK);
        else a.run(x.data(), y.data(), BLOCK);
        benchmark::DoNotOptimize(y.data());
        benchmark::DoNotOptimize(y2.data());
    };
    a.goModal();
    b.goModal();
    if (modal && !(pair ? a.pairsWith(b) : a.modalActive())) state.SkipWithError("no modal form");
    for (int i = 0; i < 20; ++i) next();
    for (auto _ : state) next();
    state.SetItemsProcessed(state.iterations() * BLOCK * (pair ? 2 : 1));
}

void BM_PreampStillDense(benchmark::State& state) { runPreamp(state, false, false); }
void BM_PreampStillModal(benchmark::State& state) { runPreamp(state, true, false); }
void BM_PreampStillModalPair(benchmark::State& state) { runPreamp(state, true, true); }

// One decomposition of the panel-default preamp into modal form.
void BM_ModalDecompose(benchmark::State& state) {
    aor::LinRunner r;
    r.set(q729::buildH(q729::STANDARD_PARTS, panelDefaults(), FS), 1.0, false);
    aor::ModalSolver solver;
    aor::ModalEqs eqs;
    eqs.size(r.n);
    for (auto _ : state) benchmark::DoNotOptimize(solver.decompose(r.cur, eqs));
}

void BM_EngineSweeping(benchmark::State& state) { runEngine(state, panelDefaults(), true); }

void BM_EnginePowerAmpSpeaker(benchmark::State& state) {
    q729::HSetting s = panelDefaults();
    s.powerAmp = true;
    s.speaker = true;
    runEngine(state, s, false);
}

// One rebuild as the engine does it while a control moves: netlist, factorisation,
// 33 solves, runner installation.
void BM_PreampRebuild(benchmark::State& state) {
    q729::HCore core(FS);
    q729::HSetting s = panelDefaults();
    core.setTarget(q729::STANDARD_PARTS, s);
    q729::HNet net;
    aor::LinSys sys;
    aor::LinWork work;
    aor::LinRunner runner;
    net.describe(q729::STANDARD_PARTS, s, FS);
    net.net.compileInto(sys, work, "o");
    runner.set(sys, 1.0, true);
    runner.set(sys, 1.0, true);
    long k = 0;
    for (auto _ : state) {
        s.volume = 0.1 + 0.001 * (k++ & 255);
        net.describe(q729::STANDARD_PARTS, s, FS);
        net.net.compileInto(sys, work, "o");
        runner.set(sys, 1.0, true);
        benchmark::DoNotOptimize(runner.cur.AT.data());
    }
}

using v4d = double __attribute__((vector_size(32)));

// The machine's limit for this work: the same count of FMAs, in the preamp's own shape
// (32 rows, broadcast operand, one L1 load per vector FMA), but with no dependency from
// one sample to the next so the core can overlap them freely. (The load-time dispatch keeps
// it out of line: clang refuses noinline beside target_clones.)
__attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
void fmaLoop(const double* __restrict A, const double* __restrict x, double* __restrict out, long reps) {
    for (long r = 0; r < reps; ++r) {
        v4d acc[N / 4];
        for (int i = 0; i < N / 4; ++i) std::memcpy(&acc[i], out + 4 * i, sizeof(v4d));
        for (int j = 0; j < N + 3; ++j) { // N columns of A plus 3 more: 1120 FMAs in all
            const v4d xj = v4d{} + x[j];
#pragma GCC unroll 8
            for (int i = 0; i < N / 4; ++i) {
                v4d a;
                std::memcpy(&a, A + j * N + 4 * i, sizeof a);
                acc[i] += a * xj;
            }
        }
        // Results go to a second half of `out` so the next repetition does not wait on them.
        for (int i = 0; i < N / 4; ++i) std::memcpy(out + N + 4 * i, &acc[i], sizeof(v4d));
    }
}

void BM_FmaBound(benchmark::State& state) {
    alignas(64) static double A[(N + 3) * N];
    alignas(64) static double x[N + 3];
    alignas(64) static double out[2 * N];
    for (int i = 0; i < (N + 3) * N; ++i) A[i] = 1e-3 * (i % 17);
    for (int i = 0; i < N + 3; ++i) x[i] = 0.5 + 1e-3 * i;
    for (auto _ : state) {
        fmaLoop(A, x, out, BLOCK);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * BLOCK);
}

BENCHMARK(BM_EngineStill)->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_EngineStillModal)->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_EngineStillModalPair)->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_PreampStillDense)->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_PreampStillModal)->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_PreampStillModalPair)->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_ModalDecompose)->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_EngineSweeping)->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_EnginePowerAmpSpeaker)->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_PreampRebuild)->MinTime(0.2)->Repetitions(5);
BENCHMARK(BM_FmaBound)->MinTime(0.2)->Repetitions(5);

// Keeps each benchmark's time per iteration (ns) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nsPerIter;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            // CPU time: the figures stay meaningful on a machine shared with other work.
            // The best repetition: on a shared machine the others carry other work's share.
            const std::string name = r.benchmark_name();
            const double ns = r.GetAdjustedCPUTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                              benchmark::GetTimeUnitMultiplier(r.time_unit);
            const std::string key = name.substr(0, name.find('/'));
            auto it = nsPerIter.find(key);
            if (it == nsPerIter.end() || ns < it->second) nsPerIter[key] = ns;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    benchmark::Shutdown();

    auto perSample = [&](const char* name) {
        auto it = rep.nsPerIter.find(name);
        return it == rep.nsPerIter.end() ? NAN : it->second / BLOCK;
    };
    const double still = perSample("BM_EngineStill");
    const double sweep = perSample("BM_EngineSweeping");
    const double paSpk = perSample("BM_EnginePowerAmpSpeaker");
    const double fma = perSample("BM_FmaBound");
    const double rebuild = rep.nsPerIter.count("BM_PreampRebuild") ? rep.nsPerIter["BM_PreampRebuild"] : NAN;
    const double period = 1e9 / FS;
    std::printf("\nOne channel at 48 kHz (%d FMAs per preamp sample):\n", FMAS_PER_SAMPLE);
    std::printf("  %-34s %8.1f ns/sample   real-time factor %7.0fx\n", "controls still (dense product)", still,
                period / still);
    std::printf("  %-34s %8.1f ns/sample   real-time factor %7.0fx\n", "one control sweeping", sweep, period / sweep);
    std::printf("  %-34s %8.1f ns/sample   real-time factor %7.0fx\n", "power amp and speaker on (modal)", paSpk,
                period / paSpk);
    std::printf("  %-34s %8.1f ns/sample\n", "FMA bound (same FMAs, L1 data)", fma);
    std::printf("  %-34s %8.2f us (one block of 256 lasts %.0f us)\n", "preamp rebuild", rebuild / 1e3,
                BLOCK * period / 1e3);
    std::printf("  still / FMA bound    = %.2f (goal <= 2)\n", still / fma);
    std::printf("  sweeping / still     = %.2f (goal <= 2)\n", sweep / still);

    const double preDense = perSample("BM_PreampStillDense");
    const double preModal = perSample("BM_PreampStillModal");
    const double prePair = perSample("BM_PreampStillModalPair") / 2; // each iteration: two channels
    const double engModal = perSample("BM_EngineStillModal");
    const double engPair = perSample("BM_EngineStillModalPair") / 2;
    const double decompose = rep.nsPerIter.count("BM_ModalDecompose") ? rep.nsPerIter["BM_ModalDecompose"] : NAN;
    std::printf("\nStill preamp in modal form, per sample and channel:\n");
    std::printf("  %-34s %8.1f ns\n", "preamp, dense product", preDense);
    std::printf("  %-34s %8.1f ns\n", "preamp, modal, one channel", preModal);
    std::printf("  %-34s %8.1f ns\n", "preamp, modal, both channels", prePair);
    std::printf("  dense / modal both channels = %.1fx (goal >= 5)\n", preDense / prePair);
    std::printf("  %-34s %8.1f ns   real-time factor %7.0fx\n", "engine still, modal, one channel", engModal,
                period / engModal);
    std::printf("  %-34s %8.1f ns   real-time factor %7.0fx\n", "engine still, modal, both channels", engPair,
                period / engPair);
    std::printf("  engine still dense / modal both channels = %.1fx\n", still / engPair);
    std::printf("  %-34s %8.1f us\n", "one decomposition", decompose / 1e3);

    const q729bench::BlockWorst worst = q729bench::worstBlockAroundDecomposition(FS, 64, 5);
    std::printf("\nWorst 64-frame stereo block around a decomposition (best of %d rounds):\n", worst.rounds);
    std::printf("  %-34s %8.1f us of %.0f us (%.1f%% of real time); a still block takes %.1f us\n",
                "worst block", worst.worstUs, 64 * period / 1e3, 100.0 * worst.worstUs / (64 * period / 1e3),
                worst.stillUs);

    std::printf("\nWhole plug-in through dlopen, stereo, power amp and speaker on, 48 kHz (best of 5):\n");
    for (uint32_t block : {64u, 512u}) {
        const double rtf = q729bench::wholePluginRealTime(FS, block, 5);
        std::printf("  %4u frames per call: real-time factor %6.0fx (goal >= 500)\n", block, rtf);
    }
    double load[3] = {NAN, NAN, NAN};
    if (getloadavg(load, 3) > 0)
        std::printf("\nLoad average while measuring: %.2f %.2f %.2f on %ld cores\n", load[0], load[1], load[2],
                    sysconf(_SC_NPROCESSORS_ONLN));
    return 0;
}
