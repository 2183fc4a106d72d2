// The tuner's cost.
//   build/dev/bench/tuner/tuner_bench
// BM_Feed*: the audio thread's share per 512-frame stereo block, tuner closed and open.
// BM_Track: the tuner thread's work for one second of input, so its CPU time over one second
// is the share of one core the tuner takes while open.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "plugin/dsp/pitch_tracker.h"
#include "plugin/tuner_feed.h"
#include "plugin/tuner_link.h"

namespace {

constexpr uint32_t BLOCK = 512;

std::vector<float> bassTone(double fs, size_t n, double hz) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) {
        const double w = 2.0 * std::numbers::pi * hz * double(i) / fs;
        x[i] = float(0.3 * (std::sin(w) + 0.6 * std::sin(2 * w) + 0.4 * std::sin(3 * w) + 0.2 * std::sin(4 * w)));
    }
    return x;
}

void feed(benchmark::State& state, bool open) {
    TunerLink link;
    link.ring.allocate();
    link.open.store(open);
    std::vector<float> l = bassTone(48000.0, BLOCK, 55.0), r = l;
    float* chans[2] = {l.data(), r.data()};
    clap_audio_buffer in{};
    in.data32 = chans;
    in.channel_count = 2;
    std::vector<float> sink(SampleRing::CAPACITY);
    uint64_t blocks = 0;
    for (auto _ : state) {
        tunerFeed(link, in, BLOCK, 48000.0);
        benchmark::DoNotOptimize(link.ring.written());
        if (++blocks % 64 == 0) { // the tuner thread's side, outside the measurement
            state.PauseTiming();
            link.ring.read(sink.data(), SampleRing::CAPACITY);
            state.ResumeTiming();
        }
    }
}

void BM_FeedClosed(benchmark::State& s) { feed(s, false); }
void BM_FeedOpen(benchmark::State& s) { feed(s, true); }

void BM_Track(benchmark::State& state) {
    const double fs = double(state.range(0));
    const std::vector<float> x = bassTone(fs, size_t(fs), 41.2);
    tune::PitchTracker tr(fs);
    for (auto _ : state) {
        for (size_t at = 0; at + 480 <= x.size(); at += 480) tr.push(x.data() + at, 480);
        benchmark::DoNotOptimize(tr.hz());
    }
}

BENCHMARK(BM_FeedClosed);
BENCHMARK(BM_FeedOpen);
BENCHMARK(BM_Track)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
