// The preset-discovery factory: one provider with two locations, the factory bank inside the
// plug-in and the user preset folder (one file a preset). Every function may run on any
// thread; nothing here is shared state.
#include "plugin/preset_discovery.h"

#include <sys/stat.h>

#include <cstring>
#include <new>
#include <string>

#include "plugin/factory_presets.h"
#include "plugin/hessra_entry.h"
#include "plugin/user_presets.h"

namespace {

// pdf_create compares the requested id with the one here, and each provider record points to this
// descriptor, so it has to outlive them all.
const clap_preset_discovery_provider_descriptor PROVIDER_DESC = {
    {1, 2, 2},
    "com.brenlow.sorvane-q729-ii.factory-presets",
    "Sorvane Q729-II presets",
    "brenlow",
};

// One provider per indexer that asked for it.
struct Provider {
    // The host only holds a pointer to record, whose provider_data leads back to the Provider
    // around it. The indexer is borrowed from the host and is not freed with the provider.
    clap_preset_discovery_provider record{};
    const clap_preset_discovery_indexer* indexer = nullptr;
};

const Provider* providerOf(const clap_preset_discovery_provider* p) noexcept {
    return p ? static_cast<const Provider*>(p->provider_data) : nullptr;
}

// Only a failure to declare the factory bank makes this false; trouble with the user folder is
// passed over and the bank remains.
bool prov_init(const clap_preset_discovery_provider* provider) noexcept {
    const Provider* self = providerOf(provider);
    if (!self || !self->indexer || !self->indexer->declare_location) return false;
    const clap_preset_discovery_location location = {CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Factory",
                                                     CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr};
    if (!self->indexer->declare_location(self->indexer, &location)) return false;
    // The user folder is declared even before the first save creates it, so a host that
    // watches it sees the first preset arrive. A host that refuses it still has the bank.
    try {
        // Building the path may throw, and an exception leaving a noexcept function would end the
        // host process, hence the try block. An empty folder name means there is no user location
        // to declare.
        const std::string folder = userPresetFolder();
        if (folder.empty()) return true;
        if (self->indexer->declare_filetype) {
            // The + 1 passes the extension from its second character on, as CLAP expects it
            // without the leading dot.
            const clap_preset_discovery_filetype type = {"Sorvane Q729-II preset", "A user preset of Sorvane Q729-II",
                                                         USER_PRESET_EXT + 1};
            self->indexer->declare_filetype(self->indexer, &type);
        }
        const clap_preset_discovery_location user = {CLAP_PRESET_DISCOVERY_IS_USER_CONTENT, "User",
                                                     CLAP_PRESET_DISCOVERY_LOCATION_FILE, folder.c_str()};
        self->indexer->declare_location(self->indexer, &user);
    } catch (...) {
    }
    return true;
}

/// One user preset file: its name, description and category, no load key (one preset a file).
bool userFileMetadata(const char* path, const clap_preset_discovery_metadata_receiver* r) noexcept {
    // Reading the file and building strings can allocate. The catch turns an exception into an
    // on_error report, because none may cross this noexcept callback.
    try {
        UserPreset preset;
        std::string error;
        if (!readUserPreset(path, preset, error)) {
            if (r->on_error) r->on_error(r, 0, error.c_str());
            return false;
        }
        // A false from begin_preset means the host wants no more presets, which is not an error,
        // so nothing is reported. The calls after it describe the preset just begun.
        if (!r->begin_preset(r, preset.name.c_str(), nullptr)) return true;
        const clap_universal_plugin_id us = {"clap", PLUGIN_ID};
        if (r->add_plugin_id) r->add_plugin_id(r, &us);
        if (r->set_flags) r->set_flags(r, CLAP_PRESET_DISCOVERY_IS_USER_CONTENT);
        if (r->set_description && !preset.description.empty()) r->set_description(r, preset.description.c_str());
        // A preset without a category is filed under "User", and the same word goes out both as
        // feature and as extra info.
        const std::string category = preset.category.empty() ? "User" : preset.category;
        if (r->add_feature) r->add_feature(r, category.c_str());
        if (r->add_extra_info) r->add_extra_info(r, "category", category.c_str());
        struct stat st {};
        // Only the modification time is known, so the creation time is sent as unknown. If stat
        // fails, the timestamps are left out and the preset still counts.
        if (r->set_timestamps && ::stat(path, &st) == 0)
            r->set_timestamps(r, CLAP_TIMESTAMP_UNKNOWN, clap_timestamp(st.st_mtime));
        return true;
    } catch (...) {
        if (r->on_error) r->on_error(r, 0, "out of memory");
        return false;
    }
}

// This frees the whole Provider, record included, so the host's pointer is dead afterwards. A null
// provider ends as a delete of null, which does nothing.
void prov_destroy(const clap_preset_discovery_provider* provider) noexcept { delete providerOf(provider); }

// Kind and location must agree: a file needs a path, the built-in bank must come without one, and
// other pairs are reported as an error. Only begin_preset is required of the receiver; its other
// callbacks are tested before use.
bool prov_metadata(const clap_preset_discovery_provider*, uint32_t kind, const char* location,
                   const clap_preset_discovery_metadata_receiver* r) noexcept {
    if (!r || !r->begin_preset) return false;
    if (kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE && location) return userFileMetadata(location, r);
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location) {
        if (r->on_error) r->on_error(r, 0, "factory presets are built in and have no location");
        return false;
    }
    const clap_universal_plugin_id us = {"clap", PLUGIN_ID};
    for (int32_t i = 0; i < factoryPresetCount(); ++i) {
        const FactoryPreset& preset = *factoryPreset(i);
        // The key is what lets a host ask for this one preset later, as the whole bank shares a
        // single location. A refusal ends the listing early but still returns true.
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

// The count must agree with pdf_descriptor, which answers index 0 alone.
uint32_t pdf_count(const clap_preset_discovery_factory*) noexcept { return 1; }

const clap_preset_discovery_provider_descriptor* pdf_descriptor(const clap_preset_discovery_factory*,
                                                                uint32_t index) noexcept {
    return index == 0 ? &PROVIDER_DESC : nullptr;
}

const clap_preset_discovery_provider* pdf_create(const clap_preset_discovery_factory*,
                                                 const clap_preset_discovery_indexer* indexer,
                                                 const char* id) noexcept {
    if (!indexer || !id || std::strcmp(id, PROVIDER_DESC.id) != 0) return nullptr;
    // The nothrow form gives null when memory is short, which the host gets as a failed create
    // instead of an exception.
    auto* p = new (std::nothrow) Provider;
    if (!p) return nullptr;
    p->indexer = indexer;
    // Passing p as provider_data is what providerOf relies on in prov_init and prov_destroy.
    p->record = {&PROVIDER_DESC, p, prov_init, prov_destroy, prov_metadata, prov_extension};
    return &p->record;
}

} // namespace

// A host starts here with the count and descriptor, creates the provider by its id, and then works
// through the returned record: init, metadata for each location, and destroy at the end.
const clap_preset_discovery_factory PRESET_DISCOVERY = {pdf_count, pdf_descriptor, pdf_create};
