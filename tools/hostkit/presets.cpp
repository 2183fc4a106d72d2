#include "tools/hostkit/presets.h"

#include "tools/hostkit/host_error.h"

void applyPreset(HostedPlugin& plugin, const std::string& name) {
    const bool offered = plugin.factory(CLAP_PRESET_DISCOVERY_FACTORY_ID) ||
                         plugin.factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT);
    if (!offered) throw HostError("the plug-in module offers no presets, so there is no preset '" + name + "'");
    // Reading the module's preset list is not wired in yet: say so rather than guess.
    throw HostError("presets of this module cannot be loaded by this program yet ('" + name + "')");
}
