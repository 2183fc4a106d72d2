// Real-time factor of the whole plug-in loaded through dlopen: 48 kHz stereo, 512-frame blocks,
// default settings and with the power amp and speaker on.
//   build/bench/core/q729_process_bench
// "rtf" is seconds of audio processed per second of CPU time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "plugin/params_table.h"
#include "tests/host/clap_test_host.h"

namespace {

constexpr double FS = 48000.0;
constexpr uint32_t BLOCK = 512;

void processStereo(benchmark::State& state, const char* settings) {
    th::Module mod;
    th::TestHost host;
    th::Instance plug(mod, host);
    if (!plug.loadState(settings) || !plug.activate(FS, 1, BLOCK) || !plug.start()) {
        state.SkipWithError("plug-in did not start");
        return;
    }
    th::Audio audio({{2, 32}}, {{2, 32}}, BLOCK);
    uint64_t t = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t i = 0; i < BLOCK; ++i) { // a bass note with overtones, never silent
            const double x = 0.4 * std::sin(2 * std::numbers::pi * 55.0 * double(t + i) / FS) +
                             0.1 * std::sin(2 * std::numbers::pi * 330.0 * double(t + i) / FS);
            audio.setIn(0, 0, i, x);
            audio.setIn(0, 1, i, x);
        }
        t += BLOCK;
        state.ResumeTiming();
        plug.process(audio, BLOCK);
    }
    state.counters["rtf"] = benchmark::Counter(double(state.iterations()) * BLOCK / FS,
                                               benchmark::Counter::kIsRate);
}

void BM_ProcessDefaults(benchmark::State& s) { processStereo(s, "15=0\n"); }
void BM_ProcessPowerAmpAndSpeaker(benchmark::State& s) { processStereo(s, "11=1\n13=1\n15=0\n"); }

BENCHMARK(BM_ProcessDefaults)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessPowerAmpAndSpeaker)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
