// The Linux module entry points: ModuleEntry/ModuleExit with their counter and module handle.
#include "sdk/vst3/helpers/moduleinit.h"

namespace {
// Host calls come from its main thread; a counter of entries not yet balanced by an exit.
int moduleCounter = 0;
void* moduleHandle = nullptr;
} // namespace

void* Steinberg::getPlatformModuleHandle() noexcept { return moduleHandle; }

extern "C" {

/// Only the first entry stores the handle and runs the initialisers; later ones just count.
__attribute__((visibility("default"))) bool ModuleEntry(void* sharedLibraryHandle) noexcept {
    if (++moduleCounter == 1) {
        moduleHandle = sharedLibraryHandle;
        return Steinberg::InitModule();
    }
    return true;
}

/// The last exit clears the handle and runs the terminators. An exit without a matching entry
/// answers false and leaves the counter at 0, so nothing is released twice and the next entry
/// initialises again.
__attribute__((visibility("default"))) bool ModuleExit() noexcept {
    if (moduleCounter <= 0) return false;
    if (--moduleCounter == 0) {
        moduleHandle = nullptr;
        return Steinberg::DeinitModule();
    }
    return true;
}

} // extern "C"
