// The "clap.preset-load" table: factory presets built into the plug-in, addressed by load key,
// and user preset files, addressed by path. Main thread.
#include <string>

#include "plugin/factory_presets.h"
#include "plugin/hplugin.h"
#include "plugin/lifecycle.h"
#include "plugin/preset_apply.h"
#include "plugin/user_presets.h"

namespace {

void reportError(const Plugin& p, uint32_t kind, const char* location, const char* key, const char* why) noexcept {
    if (!p.host || !p.host->get_extension) return;
    auto* load = static_cast<const clap_host_preset_load*>(p.host->get_extension(p.host, CLAP_EXT_PRESET_LOAD));
    if (!load) load = static_cast<const clap_host_preset_load*>(p.host->get_extension(p.host, CLAP_EXT_PRESET_LOAD_COMPAT));
    if (load && load->on_error) load->on_error(p.host, kind, location, key, 0, why);
}

bool pre_from_location(const clap_plugin* plugin, uint32_t kind, const char* location, const char* key) noexcept {
    Plugin* p = self(plugin);
    if (!p) return false;
    if (kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE) {
        // A user preset: one preset a file, so no load key is needed (a host may still pass one).
        if (!location || !*location) {
            reportError(*p, kind, location, key, "no preset file named");
            return false;
        }
        try {
            std::string error;
            if (loadUserPreset(*p, location, error)) return true;
            reportError(*p, kind, location, key, error.c_str());
        } catch (...) {
            reportError(*p, kind, location, key, "out of memory");
        }
        return false;
    }
    // The factory bank lives inside the plug-in: no location, and a key from the bank.
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location) {
        reportError(*p, kind, location, key, "factory presets are built in and have no location");
        return false;
    }
    const int32_t index = factoryPresetByKey(key);
    if (index < 0) {
        reportError(*p, kind, location, key, "no factory preset has this load key");
        return false;
    }
    return loadFactoryPreset(*p, index);
}

} // namespace

const clap_plugin_preset_load EXT_PRESET_LOAD = {pre_from_location};
