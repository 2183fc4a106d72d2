// Clap::Library: the adapter's handle on one CLAP entry, its factories and descriptors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sdk/clap/clap.h"

namespace Clap {

/// Per-plug-in VST3 overrides an entry may offer ("clap.plugin-factory-info-as-vst3"). Any slot may be null.
struct PluginInfoAsVst3 {
    const char* vendor;
    const uint8_t* componentId; // 16 bytes
    const char* features;       // a ready-made VST3 sub-category text
};

/// The optional VST3 information factory: five pointer-sized slots (the fifth only for "/1").
struct PluginFactoryAsVst3 {
    const char* vendor;
    const char* vendor_url;
    const char* email_contact;
    const PluginInfoAsVst3*(CLAP_ABI* get_vst3_info)(const PluginFactoryAsVst3* factory, uint32_t index);
    const char*(CLAP_ABI* get_compatibility_json)(const PluginFactoryAsVst3* factory);
};

/// The optional ARA factory, read through three slots.
struct AraFactory {
    uint32_t(CLAP_ABI* get_factory_count)(const AraFactory* factory);
    const void*(CLAP_ABI* get_ara_factory)(const AraFactory* factory, uint32_t index);
    const char*(CLAP_ABI* get_plugin_id)(const AraFactory* factory, uint32_t index);
};

inline constexpr const char* kPluginFactoryInfoVst3V1 = "clap.plugin-factory-info-as-vst3/1";
inline constexpr const char* kPluginFactoryInfoVst3V0 = "clap.plugin-factory-info-as-vst3/0";
inline constexpr const char* kAraFactoryId = "org.ara-audio.ara.factory/2";

/// An address inside this module, for the loader to name the module's file.
void ffeomwe();

/// Main thread. Lives from the first factory request to module exit (one per module).
class Library {
public:
    /// Finds this module's own "clap_entry" through the loader and initialises it; leaves every field
    /// empty when that fails.
    Library();
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    /// Opens a CLAP file found by the search. True once its "clap_entry" symbol was found, whether or
    /// not its init succeeded. Only for a library that holds no entry yet.
    bool load(const char* path);
    /// Reads the factories of an initialised entry.
    void setupPluginsFromPluginEntry(const char* path);

    const PluginInfoAsVst3* get_vst3_info(uint32_t index) const;
    const char* get_vst3_compatibility() const;

    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* pluginFactory = nullptr;
    const PluginFactoryAsVst3* vst3Info = nullptr;
    bool vst3InfoV1 = false;
    const void* auv2Info = nullptr;
    const void* auv2LegacyInfo = nullptr;
    const void* aaxInfo = nullptr;
    const AraFactory* araFactory = nullptr;
    const clap_preset_discovery_factory* presetDiscovery = nullptr;
    std::vector<const clap_plugin_descriptor*> plugins;
    void* handle = nullptr;
    bool loadedFromSelf = false;

private:
    void initEntry(const char* path);
    bool initialised = false; // deinit is owed only after a successful init
};

/// Directories to search for a CLAP file: "/usr/lib/clap", $HOME/.clap, each non-empty element of
/// CLAP_PATH, then every directory below those roots (links followed, each directory once, unreadable
/// ones skipped).
std::vector<std::filesystem::path> getValidCLAPSearchPaths();
/// The roots alone, in order, before the walk; environment values passed in for testing.
std::vector<std::filesystem::path> clapSearchRoots(const char* home, const char* clapPath);

/// The fallback search for a CLAP file named `name`; true when one was found and loaded into library.
bool findPlugin(Library& library, const std::string& name);

/// The file that holds this module, from the loader; empty when unknown.
std::filesystem::path selfModulePath();

} // namespace Clap
