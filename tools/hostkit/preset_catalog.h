// The presets a CLAP module announces through its preset-discovery factory, read the way a
// host's preset browser reads them, and finding one by the name a user types. Depends only on
// the CLAP declarations, so any host program (renderer, standalone, tests) can link it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/clap/clap.h"

struct PresetListing {
    std::string name;
    std::string category;     // the "category" extra info, else the first feature
    std::string description;
    uint32_t kind = CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN;
    std::string location;     // the preset's file; empty for presets inside the plug-in
    std::string loadKey;
    uint32_t flags = 0;
};

/// Every preset of the entry's providers that applies to `pluginId` (presets naming no plug-in
/// apply to all), in the providers' order. Locations inside the plug-in, single preset files
/// and folders (walked for the declared file types; their presets in name order) are read.
/// Empty when the entry has no such factory.
std::vector<PresetListing> discoverPresets(const clap_plugin_entry* entry, const std::string& pluginId);

/// The preset a user means: a name equal to `text` in any case, else the one preset whose name
/// starts with it in any case. -1 with a one-line reason in `error` when none or several match.
int findPreset(const std::vector<PresetListing>& presets, const std::string& text, std::string& error);
