// What the standalone application's process callback costs over the plug-in's own process
// call: the same audio through HostedPlugin::processAudio directly, and through the audio
// bridge's cycle (the callback's whole body apart from libjack's port-buffer lookups).
// Run: build/dev/bench/standalone/q729_bench_callback
// Overhead = (BridgeCycle time - PluginDirect time) for the same block size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tools/hostkit/hosted_plugin.h"
#include "tools/sorvane-q729/audio_bridge.h"

namespace {

constexpr double RATE = 48000.0;

/// A 55 Hz note at -10 dBFS: the plug-in never idles on it.
std::vector<float> signal(uint32_t frames) {
    std::vector<float> s(frames * 64);
    for (size_t i = 0; i < s.size(); ++i) s[i] = float(0.3 * std::sin(2 * std::numbers::pi * 55.0 * double(i) / RATE));
    return s;
}

void configure(HostedPlugin& plugin) {
    plugin.setValue(11, 1.0);  // power amp on
    plugin.setValue(13, 1.0);  // speaker on
    plugin.setValue(4, 7.0);
    plugin.configureChannels(2);
}

void BM_PluginDirect(benchmark::State& state) {
    const auto frames = uint32_t(state.range(0));
    HostedPlugin plugin(Q729_CLAP_PATH, "bench");
    configure(plugin);
    plugin.activate(RATE, frames);
    const std::vector<float> sig = signal(frames);
    std::vector<float> l(frames), r(frames);
    float* out[2] = {l.data(), r.data()};
    size_t pos = 0;
    for (auto _ : state) {
        float* in = const_cast<float*>(sig.data() + pos);
        float* ins[2] = {in, in};
        plugin.processAudio(ins, out, 2, frames);
        pos = (pos + frames) % (sig.size() - frames + 1);
        benchmark::DoNotOptimize(l[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

void BM_BridgeCycle(benchmark::State& state) {
    const auto frames = uint32_t(state.range(0));
    HostedPlugin plugin(Q729_CLAP_PATH, "bench");
    configure(plugin);
    AudioBridge bridge(plugin, 2);
    bridge.activate(RATE, frames);
    const std::vector<float> sig = signal(frames);
    std::vector<float> l(frames), r(frames);
    float* out[2] = {l.data(), r.data()};
    size_t pos = 0;
    for (auto _ : state) {
        bridge.cycle(const_cast<float*>(sig.data() + pos), out, frames);
        pos = (pos + frames) % (sig.size() - frames + 1);
        benchmark::DoNotOptimize(l[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
    bridge.deactivate(std::chrono::milliseconds(0));
}

BENCHMARK(BM_PluginDirect)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_BridgeCycle)->Arg(64)->Arg(256)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
