// Engine cost per sample against the machine's limit.
//
//   build/bench/dsp/dsp_bench
//
// prints, after Google Benchmark's table, a summary: ns per sample and real-time factor
// at 48 kHz for one channel in three cases, the time of the same number of
// double-precision FMAs in a tight loop on L1 data (n² + 3n = 1120 for the 32-state
// preamp: A·s, B·u, C·s and G·vc), and the two ratios the design aims at
// (still within 2x of the FMA bound, sweeping within 2x of still).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "plugin/dsp/amp_circuit.h"
#include "plugin/dsp/hcore.h"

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

void runEngine(benchmark::State& state, q729::HSetting s, bool sweep) {
    q729::HCore core(FS);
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

void BM_EngineStill(benchmark::State& state) { runEngine(state, panelDefaults(), false); }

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
// one sample to the next so the core can overlap them freely.
__attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4"), noinline))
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

BENCHMARK(BM_EngineStill)->MinTime(0.5);
BENCHMARK(BM_EngineSweeping)->MinTime(0.5);
BENCHMARK(BM_EnginePowerAmpSpeaker)->MinTime(0.5);
BENCHMARK(BM_PreampRebuild)->MinTime(0.5);
BENCHMARK(BM_FmaBound)->MinTime(0.5);

// Keeps each benchmark's time per iteration (ns) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nsPerIter;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            // CPU time: the figures stay meaningful on a machine shared with other work.
            const std::string name = r.benchmark_name();
            nsPerIter[name.substr(0, name.find('/'))] =
                r.GetAdjustedCPUTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                benchmark::GetTimeUnitMultiplier(r.time_unit);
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
    std::printf("  %-34s %8.1f ns/sample   real-time factor %7.0fx\n", "controls still", still, period / still);
    std::printf("  %-34s %8.1f ns/sample   real-time factor %7.0fx\n", "one control sweeping", sweep, period / sweep);
    std::printf("  %-34s %8.1f ns/sample   real-time factor %7.0fx\n", "power amp and speaker on", paSpk, period / paSpk);
    std::printf("  %-34s %8.1f ns/sample\n", "FMA bound (same FMAs, L1 data)", fma);
    std::printf("  %-34s %8.2f us (one block of 256 lasts %.0f us)\n", "preamp rebuild", rebuild / 1e3,
                BLOCK * period / 1e3);
    std::printf("  still / FMA bound    = %.2f (goal <= 2)\n", still / fma);
    std::printf("  sweeping / still     = %.2f (goal <= 2)\n", sweep / still);
    return 0;
}
