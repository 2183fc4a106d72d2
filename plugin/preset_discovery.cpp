// The preset-discovery factory: one provider whose one location is inside the plug-in and
// holds the factory bank. Every function may run on any thread; nothing here is shared state.
#include "plugin/preset_discovery.h"

#include <cstring>
#include <new>

#include "plugin/factory_presets.h"
#include "plugin/hessra_entry.h"

namespace {

const clap_preset_discovery_provider_descriptor PROVIDER_DESC = {
    {1, 2, 2},
    "com.brenlow.sorvane-q729-ii.factory-presets",
    "Sorvane Q729-II factory presets",
    "brenlow",
};

// One provider per indexer that asked for it.
struct Provider {
    clap_preset_discovery_provider record{};
    const clap_preset_discovery_indexer* indexer = nullptr;
};

const Provider* providerOf(const clap_preset_discovery_provider* p) noexcept {
    return p ? static_cast<const Provider*>(p->provider_data) : nullptr;
}

bool prov_init(const clap_preset_discovery_provider* provider) noexcept {
    const Provider* self = providerOf(provider);
    if (!self || !self->indexer || !self->indexer->declare_location) return false;
    const clap_preset_discovery_location location = {CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Factory presets",
                                                     CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr};
    return self->indexer->declare_location(self->indexer, &location);
}

void prov_destroy(const clap_preset_discovery_provider* provider) noexcept { delete providerOf(provider); }

bool prov_metadata(const clap_preset_discovery_provider*, uint32_t kind, const char* location,
                   const clap_preset_discovery_metadata_receiver* r) noexcept {
    if (!r || !r->begin_preset) return false;
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location) {
        if (r->on_error) r->on_error(r, 0, "this plug-in has no preset files; its presets are built in");
        return false;
    }
    const clap_universal_plugin_id us = {"clap", PLUGIN_ID};
    for (int32_t i = 0; i < factoryPresetCount(); ++i) {
        const FactoryPreset& preset = *factoryPreset(i);
        if (!r->begin_preset(r, preset.name, preset.key)) break;
        if (r->add_plugin_id) r->add_plugin_id(r, &us);
        if (r->set_flags) r->set_flags(r, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        if (r->add_creator) r->add_creator(r, "brenlow");
        if (r->set_description) r->set_description(r, preset.description);
        if (r->add_feature) r->add_feature(r, preset.category);
        if (r->add_extra_info) r->add_extra_info(r, "category", preset.category);
    }
    return true;
}

const void* prov_extension(const clap_preset_discovery_provider*, const char*) noexcept { return nullptr; }

uint32_t pdf_count(const clap_preset_discovery_factory*) noexcept { return 1; }

const clap_preset_discovery_provider_descriptor* pdf_descriptor(const clap_preset_discovery_factory*,
                                                                uint32_t index) noexcept {
    return index == 0 ? &PROVIDER_DESC : nullptr;
}

const clap_preset_discovery_provider* pdf_create(const clap_preset_discovery_factory*,
                                                 const clap_preset_discovery_indexer* indexer,
                                                 const char* id) noexcept {
    if (!indexer || !id || std::strcmp(id, PROVIDER_DESC.id) != 0) return nullptr;
    auto* p = new (std::nothrow) Provider;
    if (!p) return nullptr;
    p->indexer = indexer;
    p->record = {&PROVIDER_DESC, p, prov_init, prov_destroy, prov_metadata, prov_extension};
    return &p->record;
}

} // namespace

const clap_preset_discovery_factory PRESET_DISCOVERY = {pdf_count, pdf_descriptor, pdf_create};
