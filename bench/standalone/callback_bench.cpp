// What the standalone application's process callback costs over the plug-in's own process
// call: the same audio through HostedPlugin::processAudio directly, and through the audio
// bridge's cycle with the MIDI input's share of a cycle that brought no message (the
// callback's whole body apart from libjack's port-buffer and MIDI-event lookups).
// Run: build/dev/bench/standalone/q729_bench_callback
// BM_CallbackOverhead gives the figure: the mean extra time per call of the callback's path.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

#include "tools/hostkit/hosted_plugin.h"
#include "tools/sorvane-q729/audio_bridge.h"
#include "tools/sorvane-q729/midi_input.h"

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

/// This thread's CPU time: time spent waiting for a core on a busy machine does not count.
double threadNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// Both paths in turn on two instances fed the same audio, each call timed on its own in thread
// CPU time, so that the machine's load falls on both alike: the counters give the mean time
// per call of each and their difference, the callback's cost over the plug-in's own process.
void BM_CallbackOverhead(benchmark::State& state) {
    const auto frames = uint32_t(state.range(0));
    HostedPlugin direct(Q729_CLAP_PATH, "bench"), bridged(Q729_CLAP_PATH, "bench");
    configure(direct);
    configure(bridged);
    direct.activate(RATE, frames);
    AudioBridge bridge(bridged, 2);
    bridge.activate(RATE, frames);
    MidiInput midi(MidiMap{}, MidiTargets{});
    const std::vector<float> sig = signal(frames);
    std::vector<float> l(frames), r(frames);
    float* out[2] = {l.data(), r.data()};
    size_t pos = 0;
    double plugin = 0.0, callback = 0.0;
    uint64_t turn = 0;
    for (auto _ : state) {
        float* in = const_cast<float*>(sig.data() + pos);
        float* ins[2] = {in, in};
        // Which goes first alternates: the second call of a pair finds the caches as the
        // first left them.
        const bool directFirst = (++turn & 1) != 0;
        for (int k = 0; k < 2; ++k) {
            const double t0 = threadNs();
            if ((k == 0) == directFirst) {
                direct.processAudio(ins, out, 2, frames);
                plugin += threadNs() - t0;
            } else {
                midi.begin();
                midi.end(bridge.cycle(in, out, frames, midi.events()));
                callback += threadNs() - t0;
            }
        }
        pos = (pos + frames) % (sig.size() - frames + 1);
        benchmark::DoNotOptimize(l[0]);
    }
    const double n = double(state.iterations());
    state.counters["plugin_ns"] = plugin / n;
    state.counters["callback_ns"] = callback / n;
    state.counters["overhead_ns"] = (callback - plugin) / n;
    state.counters["overhead_pct"] = 100.0 * (callback - plugin) / plugin;
    bridge.deactivate(std::chrono::milliseconds(0));
}

BENCHMARK(BM_PluginDirect)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_BridgeCycle)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_CallbackOverhead)->Arg(64)->Arg(256)->Arg(1024)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
