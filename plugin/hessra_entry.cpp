// The CLAP entry, the factory with its one plug-in, and the descriptor. No module state.
#include "plugin/hessra_entry.h"

#include <cstring>

#include "plugin/hplugin.h"
#include "plugin/lifecycle.h"
#include "plugin/preset_discovery.h"
#include "version.h"

// Hosts file amp simulators under distortion (VST3 "Fx|Distortion", derived from these).
const char* const FEATURES[5] = {"audio-effect", "distortion", "mono", "stereo", nullptr};

// Filled by position, so the entries must keep the order of clap_plugin_descriptor. Instances and
// the factory hand out its address, which is why it has static storage.
const clap_plugin_descriptor DESC = {
    {1, 2, 2},
    PLUGIN_ID,
    "Sorvane Q729-II Bass Amp",
    "brenlow",
    "",
    "",
    "",
    Q729_VERSION,
    "PA board (tone controls, volume, 5-band EQ) from the 1979 service manual, with MA board power amp "
    "clipping and 15\" speaker",
    FEATURES,
};

namespace {

bool hessra_entry_init(const char*) noexcept { return true; } // nothing to set up; repeat calls are harmless
void hessra_entry_deinit() noexcept {}

// An unknown id gives null, CLAP's answer for a factory that is not offered. Both preset discovery
// ids lead to the same table.
const void* hessra_entry_factory(const char* id) noexcept {
    if (!id) return nullptr;
    if (std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0) return &FACTORY;
    if (std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
        std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
        return &PRESET_DISCOVERY;
    return nullptr;
}

uint32_t fac_count(const clap_plugin_factory*) noexcept { return 1; }

// Must agree with fac_count: one plug-in, so index 0 is the only valid one.
const clap_plugin_descriptor* fac_desc(const clap_plugin_factory*, uint32_t index) noexcept {
    return index == 0 ? &DESC : nullptr;
}

// The host receives the address of the record inside the Plugin, not a separate allocation; its
// destroy callback frees the whole instance.
const clap_plugin* create(const clap_plugin_factory*, const clap_host* host, const char* id) noexcept {
    if (!id || std::strcmp(id, DESC.id) != 0) return nullptr;
    Plugin* p = createPlugin(host);
    return p ? &p->plugin : nullptr;
}

} // namespace

const clap_plugin_factory FACTORY = {fac_count, fac_desc, create};

extern "C" {
// The attribute keeps the symbol exported even in a build that hides symbols by default, and
// extern is needed because a const object would otherwise have internal linkage.
__attribute__((visibility("default"))) extern const clap_plugin_entry clap_entry = {
    {1, 2, 10},
    hessra_entry_init,
    hessra_entry_deinit,
    hessra_entry_factory,
};
}
