// A VST3 host in miniature for the adapter's tests: opens a module exactly as a host does
// (dlopen, ModuleEntry, GetPluginFactory), creates the single-component effect and calls it
// through the interface tables only.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sdk/vst3/vst3.h"

namespace vh {

using namespace Steinberg;
using namespace Steinberg::Vst;

class Module {
public:
    explicit Module(const std::string& path) {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) throw std::runtime_error(dlerror());
        auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
        exitFn = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
        auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
        if (!entry || !exitFn || !getFactory || !entry(handle)) throw std::runtime_error("no VST3 entry");
        factory = getFactory();
        if (!factory) throw std::runtime_error("no factory");
        factory->getClassInfo(0, &classInfo);
    }
    ~Module() {
        if (factory) factory->release();
        if (exitFn) exitFn();
        if (handle) dlclose(handle);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    template <class T> T* symbol(const char* name) const { return reinterpret_cast<T*>(dlsym(handle, name)); }

    void* handle = nullptr;
    bool (*exitFn)() = nullptr;
    IPluginFactory* factory = nullptr;
    PClassInfo classInfo{};
};

/// One instance of the module's class, with the interfaces a host asks for.
class Instance {
public:
    explicit Instance(Module& m) {
        void* obj = nullptr;
        if (m.factory->createInstance(m.classInfo.cid, IComponent::iid, &obj) != kResultOk || !obj)
            throw std::runtime_error("createInstance failed");
        component = static_cast<IComponent*>(obj);
        processor = query<IAudioProcessor>();
        controller = query<IEditController>();
        units = query<IUnitInfo>();
    }
    ~Instance() {
        for (FUnknown* u : std::vector<FUnknown*>{units, controller, processor, component})
            if (u) u->release();
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    /// A new reference to interface I, or null.
    template <class I> I* query() {
        void* obj = nullptr;
        return component->queryInterface(I::iid, &obj) == kResultOk ? static_cast<I*>(obj) : nullptr;
    }

    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    IUnitInfo* units = nullptr;
};

/// Stereo-in, stereo-out host buffers and the process data that points at them.
struct Block {
    explicit Block(int32 frames, int32 inChannels = 2, int32 outChannels = 2)
        : in(static_cast<size_t>(inChannels), std::vector<float>(static_cast<size_t>(frames), 0.25f)),
          out(static_cast<size_t>(outChannels), std::vector<float>(static_cast<size_t>(frames), 9.0f)) {
        for (auto& c : in) inPtrs.push_back(c.data());
        for (auto& c : out) outPtrs.push_back(c.data());
        inBus.numChannels = inChannels;
        inBus.channelBuffers32 = inPtrs.data();
        outBus.numChannels = outChannels;
        outBus.channelBuffers32 = outPtrs.data();
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = frames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
    }
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtrs, outPtrs;
    AudioBusBuffers inBus{}, outBus{};
    ProcessData data{};
};

} // namespace vh
