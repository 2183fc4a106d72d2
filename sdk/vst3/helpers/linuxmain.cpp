// The Linux module entry points: ModuleEntry/ModuleExit with their counter and module handle.
#include "sdk/vst3/helpers/moduleinit.h"

namespace {
// Host calls come from its main thread; a counter of entries not yet balanced by an exit.
// Plain values on purpose: they stay readable while and after the module's statics are destroyed.
int moduleCounter = 0;
void* moduleHandle = nullptr;
bool staticsGone = false;

// Made on the first entry, after every static of the module exists, so the C++ runtime destroys
// it before any of them (at process exit, or at the final unload). A host that keeps the module
// in a global and calls ModuleExit from its own static destructor comes too late: the
// terminators and what they release are gone by then. So an exit still owed runs here, while
// everything is alive, and the late ModuleExit only balances the count.
struct StaticsWatch {
    ~StaticsWatch() {
        if (moduleCounter > 0 && !staticsGone) {
            moduleHandle = nullptr;
            Steinberg::DeinitModule();
        }
        staticsGone = true;
    }
};

void watchStatics() noexcept {
    static StaticsWatch watch;
}
} // namespace

void* Steinberg::getPlatformModuleHandle() noexcept { return moduleHandle; }

bool Steinberg::moduleStaticsAlive() noexcept {
    if (staticsGone) return false;
    watchStatics();
    return true;
}

extern "C" {

/// Only the first entry stores the handle and runs the initialisers; later ones just count.
__attribute__((visibility("default"))) bool ModuleEntry(void* sharedLibraryHandle) noexcept {
    if (!Steinberg::moduleStaticsAlive()) return false;
    if (++moduleCounter == 1) {
        moduleHandle = sharedLibraryHandle;
        return Steinberg::InitModule();
    }
    return true;
}

/// The last exit clears the handle and runs the terminators. An exit without a matching entry
/// answers false and leaves the counter at 0, so nothing is released twice and the next entry
/// initialises again. After the module's statics are gone it only counts.
__attribute__((visibility("default"))) bool ModuleExit() noexcept {
    if (moduleCounter <= 0) return false;
    if (--moduleCounter == 0 && !staticsGone) {
        moduleHandle = nullptr;
        return Steinberg::DeinitModule();
    }
    return true;
}

} // extern "C"
