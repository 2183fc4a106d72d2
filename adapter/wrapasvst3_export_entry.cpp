// The exported VST3 factory entry. ModuleEntry/ModuleExit come with the module-entry helpers.
#include "adapter/wrapasvst3_entry.h"

extern "C" {

/// The host receives one reference and releases it when done.
__attribute__((visibility("default"))) Steinberg::IPluginFactory* GetPluginFactory() noexcept {
    return GetPluginFactoryEntryPoint();
}

} // extern "C"
