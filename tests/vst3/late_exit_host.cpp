// A host that keeps the module in a global and unloads it from its own static destructor, as
// some hosts do at process exit: by then the C++ runtime has destroyed the module's statics.
// The late GetPluginFactory, last factory release, ModuleExit and dlclose must neither crash nor
// fail: the exit status is 0 only when they all succeed.
//
//   late_exit_host MODULE.so
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "tests/vst3/host_objects.h"
#include "tests/vst3/vst3_module.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

struct LateModule {
    void* handle = nullptr;
    bool (*exitFn)() = nullptr;
    IPluginFactory* (*getFactory)() = nullptr;
    IPluginFactory* factory = nullptr; // held until the very end

    // Registered with the runtime before the module was loaded, so it runs after the module's
    // own static destructors.
    ~LateModule() {
        if (!handle) return;
        if (IPluginFactory* again = getFactory()) again->release();
        if (factory) factory->release();
        const bool exited = exitFn();
        dlclose(handle);
        if (!exited) {
            std::fputs("ModuleExit failed\n", stderr);
            std::_Exit(2);
        }
        std::puts("late exit done");
        std::fflush(stdout);
    }
};

LateModule gModule;

int fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return fail("usage: late_exit_host MODULE");
    // pixman allocates in its own constructor; unloaded with the module those blocks look
    // leaked to LeakSanitizer although nothing leaks. Kept resident, as the other hosts do.
    dlopen("libpixman-1.so.0", RTLD_NOW | RTLD_NODELETE);
    LateModule& m = gModule;
    m.handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!m.handle) return fail(dlerror());
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(m.handle, "ModuleEntry"));
    m.exitFn = reinterpret_cast<bool (*)()>(dlsym(m.handle, "ModuleExit"));
    m.getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(m.handle, "GetPluginFactory"));
    if (!entry || !m.exitFn || !m.getFactory || !entry(m.handle)) return fail("no VST3 entry");
    m.factory = m.getFactory();
    if (!m.factory) return fail("no factory");
    PClassInfo info{};
    m.factory->getClassInfo(0, &info);

    // A full instance life (the idle thread starts with the activation) before exit.
    void* obj = nullptr;
    if (m.factory->createInstance(info.cid, IComponent::iid, &obj) != kResultOk || !obj)
        return fail("createInstance failed");
    auto* component = static_cast<IComponent*>(obj);
    obj = nullptr;
    component->queryInterface(IAudioProcessor::iid, &obj);
    auto* processor = static_cast<IAudioProcessor*>(obj);
    vh::Application app(u"Late Host");
    if (!processor || component->initialize(&app) != kResultOk) return fail("initialize failed");
    ProcessSetup setup{kRealtime, kSample32, 64, 48000};
    processor->setupProcessing(setup);
    component->setActive(true);
    processor->setProcessing(true);
    vh::Block block(64);
    processor->process(block.data);
    processor->setProcessing(false);
    component->setActive(false);
    component->terminate();
    processor->release();
    component->release();
    return 0; // the rest happens in gModule's destructor
}
