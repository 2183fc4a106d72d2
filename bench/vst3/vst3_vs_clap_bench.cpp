// Processing cost of the same audio through the module's CLAP entry and through its VST3 entry
// (the adapter hosting the same plug-in). Run: build/bench/vst3/q729_bench_vst3
// The VST3 overhead is (VST3 time - CLAP time) / CLAP time for the same block size.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "sdk/vst3/vst3.h"
#include "tests/host/clap_test_host.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Both paths run at this one rate, so their times per block can be compared directly.
constexpr double kRate = 48000.0;

// A bass-like test signal, the same for both paths.
void fillSignal(std::vector<float>& buf, uint32_t offset) {
    // offset is the position of the block in the running signal. At 64 frames the calls cover
    // samples 0 to 63, then 64 to 127, so the sine continues without a jump at block edges; one
    // period is 48000 / 55, about 873 samples.
    for (size_t i = 0; i < buf.size(); ++i)
        buf[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 55.0 * double(offset + i) / kRate));
}

// Power amp and speaker on, so the whole chain is measured.
const std::pair<clap_id, double> kSettings[] = {{11, 1.0}, {13, 1.0}, {4, 7.0}};

// Times the plug-in through its CLAP entry. The signal fill and the copies into both channels sit
// inside the timed loop, as they do in BM_Vst3Path, so they cancel when one time is subtracted
// from the other.
void BM_ClapPath(benchmark::State& state) {
    const auto frames = static_cast<uint32_t>(state.range(0));
    th::Module mod;
    th::TestHost host;
    th::Instance plug(mod, host);
    plug.activate(kRate, 32, frames);
    plug.start();
    th::Audio audio({{2, 32}}, {{2, 32}}, frames);
    th::InputEvents in;
    // Plain values here, Bass as 7.0; the VST3 path sends the same setting normalized. One untimed
    // block takes them in, and the timed blocks then pass no events.
    for (auto [id, v] : kSettings) in.addParam(id, v);
    plug.process(audio, frames, &in, nullptr);
    std::vector<float> sig(frames);
    uint32_t pos = 0;
    for (auto _ : state) {
        fillSignal(sig, pos);
        for (uint32_t ch = 0; ch < 2; ++ch)
            std::memcpy(audio.inputs()[0].data32[ch], sig.data(), frames * sizeof(float));
        plug.process(audio, frames, nullptr, nullptr);
        pos += frames;
        benchmark::DoNotOptimize(audio.outputs()[0].data32[0][0]);
    }
    // Counts sample frames, not samples per channel: 1000 iterations at 64 give 64000 items. Items
    // per second divided by 48000 is the speed relative to real time.
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

// The least host context that initialize() can be given. It lives on the benchmark's stack, so the
// reference counts are constants and release() never deletes.
struct HostApp : IHostApplication {
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, IHostApplication::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API getName(String128 name) override {
        const char16_t n[] = u"bench";
        // sizeof counts the terminating zero too: six char16_t, 12 bytes.
        std::memcpy(name, n, sizeof(n));
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override { *obj = nullptr; return kResultFalse; }
};

// One object acts as both the list of changes and the queue for each parameter, which avoids an
// allocation per queue.
struct Changes : IParameterChanges, IParamValueQueue {
    std::vector<std::pair<ParamID, double>> values;
    size_t current = 0;
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getParameterCount() override { return int32(values.size()); }
    // Every index returns the same pointer and only moves current, so a queue must be read before
    // the next one is requested.
    IParamValueQueue* PLUGIN_API getParameterData(int32 i) override { current = size_t(i); return this; }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override { return nullptr; }
    ParamID PLUGIN_API getParameterId() override { return values[current].first; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint(int32, int32& offset, ParamValue& v) override {
        // The single point sits at offset 0, so the value holds from the first sample of the
        // block.
        offset = 0;
        v = values[current].second;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32, ParamValue, int32&) override { return kResultFalse; }
};

void BM_Vst3Path(benchmark::State& state) {
    const auto frames = static_cast<int32>(state.range(0));
    // RTLD_NOW resolves the symbols at load, which keeps lazy binding out of the timed loop.
    void* lib = dlopen(Q729_VST3_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!lib) throw std::runtime_error(dlerror());
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(lib, "ModuleEntry"));
    auto exitFn = reinterpret_cast<bool (*)()>(dlsym(lib, "ModuleExit"));
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(lib, "GetPluginFactory"));
    entry(lib);
    IPluginFactory* factory = getFactory();
    PClassInfo ci{};
    factory->getClassInfo(0, &ci);
    void* obj = nullptr;
    factory->createInstance(ci.cid, IComponent::iid, &obj);
    auto* comp = static_cast<IComponent*>(obj);
    HostApp app;
    comp->initialize(&app);
    // obj is reused for a second interface of the same component. This adds a reference of its
    // own, hence the two release() calls at the end.
    comp->queryInterface(IAudioProcessor::iid, &obj);
    auto* proc = static_cast<IAudioProcessor*>(obj);
    ProcessSetup setup{kRealtime, kSample32, frames, kRate};
    // The setup has to come before setActive(true); frames is also the largest block announced.
    proc->setupProcessing(setup);
    comp->setActive(true);
    proc->setProcessing(true);

    const size_t n = static_cast<size_t>(frames);
    std::vector<float> inL(n), inR(n), outL(n), outR(n);
    // These pointers stay valid for the whole run because the vectors are never resized.
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    AudioBusBuffers inBus{2, 0, {ins}}, outBus{2, 0, {outs}};
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    Changes changes;
    // Normalized: both switches have one step; Bass 7 of 0..10.
    changes.values = {{11, 1.0}, {13, 1.0}, {4, 0.7}};
    data.inputParameterChanges = &changes;
    // Takes in the settings on a silent block, before timing starts.
    proc->process(data);
    data.inputParameterChanges = nullptr;

    std::vector<float> sig(n);
    uint32_t pos = 0;
    for (auto _ : state) {
        fillSignal(sig, pos);
        std::memcpy(inL.data(), sig.data(), size_t(frames) * sizeof(float));
        std::memcpy(inR.data(), sig.data(), size_t(frames) * sizeof(float));
        proc->process(data);
        pos += uint32_t(frames);
        benchmark::DoNotOptimize(outL[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * frames);

    // Teardown mirrors the start: processing off, inactive, terminated. All references must be
    // gone before ModuleExit and dlclose, since release() runs code inside the module.
    proc->setProcessing(false);
    comp->setActive(false);
    comp->terminate();
    proc->release();
    comp->release();
    factory->release();
    exitFn();
    dlclose(lib);
}

} // namespace

// At 48 kHz, 64 frames last about 1333 microseconds and 512 about 10667, the real-time limits to
// read these results against.
BENCHMARK(BM_ClapPath)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Vst3Path)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
