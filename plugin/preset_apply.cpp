// Factory presets applied to an instance, and the notices a host expects after a load.
#include "plugin/preset_apply.h"

#include <cmath>

#include "plugin/events.h"
#include "plugin/factory_presets.h"
#include "plugin/hplugin.h"

namespace {

template <class T> const T* hostExt(const Plugin& p, const char* id) noexcept {
    if (!p.host || !p.host->get_extension) return nullptr;
    return static_cast<const T*>(p.host->get_extension(p.host, id));
}

} // namespace

bool applyFactoryPreset(Plugin& p, int32_t index) noexcept {
    const FactoryPreset* preset = factoryPreset(index);
    if (!preset) return false;
    // The bank's output levels are matched on the level-true power amp: a preset brings it,
    // also into a project that kept the old scale.
    p.levelTrue.exchange(true);
    p.paramsDirty.exchange(true);
    for (int32_t id = 0; id < PD_COUNT; ++id) {
        double v = 0.0;
        if (presetValue(*preset, id, v)) storeParam(p, id, v);
    }
    p.presetIndex.exchange(index);
    p.userPreset.path.clear(); // the user preset's name and changed mark go with it
    return true;
}

bool loadFactoryPreset(Plugin& p, int32_t index) noexcept {
    if (!applyFactoryPreset(p, index)) return false;
    tellHostPresetLoaded(p, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, factoryPreset(index)->key);
    return true;
}

void tellHostPresetLoaded(const Plugin& p, uint32_t kind, const char* location, const char* key) noexcept {
    if (auto* params = hostExt<clap_host_params>(p, CLAP_EXT_PARAMS); params && params->rescan)
        params->rescan(p.host, CLAP_PARAM_RESCAN_VALUES);
    auto* load = hostExt<clap_host_preset_load>(p, CLAP_EXT_PRESET_LOAD);
    if (!load) load = hostExt<clap_host_preset_load>(p, CLAP_EXT_PRESET_LOAD_COMPAT);
    if (load && load->loaded)
        load->loaded(p.host, kind, location, key);
    if (auto* state = hostExt<clap_host_state>(p, CLAP_EXT_STATE); state && state->mark_dirty)
        state->mark_dirty(p.host);
}

void tellHostPresetNamed(const Plugin& p, const char* path) noexcept {
    auto* load = hostExt<clap_host_preset_load>(p, CLAP_EXT_PRESET_LOAD);
    if (!load) load = hostExt<clap_host_preset_load>(p, CLAP_EXT_PRESET_LOAD_COMPAT);
    if (load && load->loaded) load->loaded(p.host, CLAP_PRESET_DISCOVERY_LOCATION_FILE, path, nullptr);
    if (auto* state = hostExt<clap_host_state>(p, CLAP_EXT_STATE); state && state->mark_dirty)
        state->mark_dirty(p.host);
}

bool presetModified(const Plugin& p) noexcept {
    const FactoryPreset* preset = factoryPreset(p.presetIndex.load());
    if (!preset) return false;
    for (int32_t id = 0; id < PD_COUNT; ++id) {
        double v = 0.0;
        // Stored values are clamped copies of the table's, so equal means untouched.
        if (presetValue(*preset, id, v) && std::fabs(p.params[id].load() - clampParam(id, v)) > 1e-9) return true;
    }
    return false;
}
