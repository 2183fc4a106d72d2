// Reading a module's preset-discovery factory as a host's browser does.
#include "tools/hostkit/preset_catalog.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The strings come from a C interface and may be null, which std::string cannot be built from.
const char* orEmpty(const char* s) { return s ? s : ""; }

// A declared location as the provider gave it. discoverPresets also makes copies of it whose path
// is narrowed to one file.
struct Location {
    uint32_t kind;
    std::string path;
    uint32_t flags;
};

// What one provider announces. The indexer callbacks fill it during the provider's init, and
// discoverPresets reads it afterwards.
struct Declared {
    std::vector<Location> locations;
    std::vector<std::string> extensions; // with the dot; "" matches every file
};

// indexer_data is set to the Declared that discoverPresets holds for the current provider, so the
// indexer is usable just as long as that object lives.
Declared& declaredOf(const clap_preset_discovery_indexer* indexer) {
    return *static_cast<Declared*>(indexer->indexer_data);
}

// The caller is on the far side of a C interface, which an exception must not cross. Failure to
// store the type is reported as false instead.
bool CLAP_ABI declareFiletype(const clap_preset_discovery_indexer* indexer, const clap_preset_discovery_filetype* t) {
    if (!indexer || !t) return false;
    try {
        const std::string ext = orEmpty(t->file_extension);
        // "abc" is stored as ".abc", so that a file named "xabc" does not match. An empty
        // extension stays empty and gets no dot.
        declaredOf(indexer).extensions.push_back(ext.empty() ? ext : "." + ext);
        return true;
    } catch (...) {
        return false;
    }
}

bool CLAP_ABI declareLocation(const clap_preset_discovery_indexer* indexer, const clap_preset_discovery_location* l) {
    if (!indexer || !l) return false;
    try {
        declaredOf(indexer).locations.push_back({l->kind, orEmpty(l->location), l->flags});
        return true;
    } catch (...) {
        return false;
    }
}

// Soundpacks are accepted but not kept, so a provider that declares one does not see a failure.
bool CLAP_ABI declareSoundpack(const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack*) {
    return true;
}

const void* CLAP_ABI indexerExtension(const clap_preset_discovery_indexer*, const char*) { return nullptr; }

// The presets of one get_metadata call.
struct Reader {
    Reader(const std::string& id, const Location& at) : pluginId(id), where(at) {}
    // Refers to the caller's string, which must outlive the Reader.
    const std::string& pluginId;
    std::vector<PresetListing> out;
    Location where;
    PresetListing current;
    // open is true from begin_preset until commit. flagsSet tells an explicit set_flags(0) from no
    // call at all, and the last two decide whether a preset that names plug-ins names this one.
    bool open = false, flagsSet = false, namesPlugins = false, forUs = false;
    std::string firstFeature;

    // The receiver has no callback for the end of a preset, so one is finished by the next
    // begin_preset or, for the last, by discoverPresets after get_metadata returns. Clearing open
    // makes a second call harmless.
    void commit() {
        // A preset that names no plug-in is kept. One that names plug-ins is kept if at least one
        // of them matched pluginId.
        if (open && (!namesPlugins || forUs)) {
            if (!flagsSet) current.flags = where.flags;
            if (current.category.empty()) current.category = firstFeature;
            out.push_back(current);
        }
        open = false;
    }
};

Reader& readerOf(const clap_preset_discovery_metadata_receiver* r) { return *static_cast<Reader*>(r->receiver_data); }

// Runs f on the Reader behind the receiver. Details that arrive before the first begin_preset are
// ignored, since there is no preset to hold them, and exceptions stop here because the caller is C
// code.
template <class F> void onOpen(const clap_preset_discovery_metadata_receiver* r, F&& f) {
    Reader& reader = readerOf(r);
    if (!reader.open) return;
    try {
        f(reader);
    } catch (...) {
    }
}

// The lambdas capture nothing, which lets them convert to the C function pointers of the struct;
// they reach their state through receiver_data. The Reader must therefore stay at the same address
// while the receiver is in use.
clap_preset_discovery_metadata_receiver receiverFor(Reader& reader) {
    clap_preset_discovery_metadata_receiver r{};
    r.receiver_data = &reader;
    // Error texts are dropped; the result of get_metadata decides whether a file counts.
    r.on_error = [](const clap_preset_discovery_metadata_receiver*, int32_t, const char*) {};
    r.begin_preset = [](const clap_preset_discovery_metadata_receiver* rr, const char* name, const char* key) {
        Reader& reader = readerOf(rr);
        try {
            // The previous preset has to be stored before current and the marks below are reset,
            // or it would be lost.
            reader.commit();
            reader.current = PresetListing{};
            reader.current.name = orEmpty(name);
            reader.current.loadKey = orEmpty(key);
            reader.current.kind = reader.where.kind;
            reader.current.location = reader.where.path;
            reader.firstFeature.clear();
            reader.flagsSet = reader.namesPlugins = reader.forUs = false;
            reader.open = true;
            return true;
        } catch (...) {
            return false;
        }
    };
    r.add_plugin_id = [](const clap_preset_discovery_metadata_receiver* rr, const clap_universal_plugin_id* id) {
        onOpen(rr, [&](Reader& reader) {
            if (!id) return;
            // Set for ids of other plug-in formats too, so a preset that names just those is left
            // out.
            reader.namesPlugins = true;
            if (id->abi && id->id && !std::strcmp(id->abi, "clap") && reader.pluginId == id->id) reader.forUs = true;
        });
    };
    r.set_soundpack_id = [](const clap_preset_discovery_metadata_receiver*, const char*) {};
    r.set_flags = [](const clap_preset_discovery_metadata_receiver* rr, uint32_t flags) {
        onOpen(rr, [&](Reader& reader) {
            reader.current.flags = flags;
            reader.flagsSet = true;
        });
    };
    r.add_creator = [](const clap_preset_discovery_metadata_receiver*, const char*) {};
    r.set_description = [](const clap_preset_discovery_metadata_receiver* rr, const char* text) {
        onOpen(rr, [&](Reader& reader) { reader.current.description = orEmpty(text); });
    };
    r.set_timestamps = [](const clap_preset_discovery_metadata_receiver*, clap_timestamp, clap_timestamp) {};
    r.add_feature = [](const clap_preset_discovery_metadata_receiver* rr, const char* feature) {
        onOpen(rr, [&](Reader& reader) {
            // Later features are ignored. commit uses this one when no "category" extra info has
            // arrived.
            if (reader.firstFeature.empty()) reader.firstFeature = orEmpty(feature);
        });
    };
    r.add_extra_info = [](const clap_preset_discovery_metadata_receiver* rr, const char* key, const char* value) {
        onOpen(rr, [&](Reader& reader) {
            if (key && !std::strcmp(key, "category")) reader.current.category = orEmpty(value);
        });
    };
    return r;
}

bool isRegularFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The comparison respects case, so "A.ABC" does not match ".abc". The name must also be longer
// than the extension; an empty extension matches every name that is not empty.
bool hasExtension(const std::string& file, const std::vector<std::string>& extensions) {
    for (const std::string& ext : extensions)
        if (file.size() > ext.size() && file.compare(file.size() - ext.size(), ext.size(), ext) == 0) return true;
    return false;
}

/// The files of a folder location with a declared extension, as a host's crawler finds them:
/// hidden entries skipped, sub-folders walked a few levels deep, in name order.
void crawl(const std::string& folder, const std::vector<std::string>& extensions, int depth,
           std::vector<std::string>& files) {
    // A folder that cannot be opened adds no files and raises no error.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    // The names are copied and the directory closed before any sub-folder is entered, so the
    // recursion holds no directory open. readdir gives no set order, hence the sort.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        // The depth also ends a walk through links that lead back to a parent, since stat follows
        // them. Starting at 3, the walk reaches three levels below the declared folder.
        if (isRegularFile(path) && hasExtension(name, extensions)) files.push_back(path);
        else if (depth > 0 && isFolder(path)) crawl(path, extensions, depth - 1, files);
    }
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::vector<PresetListing> discoverPresets(const clap_plugin_entry* entry, const std::string& pluginId) {
    std::vector<PresetListing> all;
    if (!entry || !entry->get_factory) return all;
    auto* factory = static_cast<const clap_preset_discovery_factory*>(entry->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
    // A module may know the factory under the compatibility id alone, so that one is tried second.
    if (!factory)
        factory = static_cast<const clap_preset_discovery_factory*>(
            entry->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT));
    if (!factory || !factory->count || !factory->get_descriptor || !factory->create) return all;
    const uint32_t providers = factory->count(factory);
    for (uint32_t i = 0; i < providers; ++i) {
        const clap_preset_discovery_provider_descriptor* desc = factory->get_descriptor(factory, i);
        if (!desc || !desc->id) continue;
        // Made anew for each provider, so one provider's extensions do not apply to another's
        // folders. It must outlive the provider, which is given its address through the indexer.
        Declared declared;
        const clap_preset_discovery_indexer indexer = {CLAP_VERSION, "q729 preset catalog", "brenlow", nullptr,
                                                       "1.0", &declared, declareFiletype, declareLocation,
                                                       declareSoundpack, indexerExtension};
        const clap_preset_discovery_provider* provider = factory->create(factory, &indexer, desc->id);
        if (!provider) continue;
        // init has to come first, because the locations are declared during that call; before it
        // the list is empty.
        if (provider->init && provider->init(provider) && provider->get_metadata) {
            for (const Location& where : declared.locations) {
                // Presets inside the plug-in have no path. The single empty entry added to files
                // below makes the loop run once, and get_metadata then receives a null location.
                const bool inside = where.kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN;
                std::vector<std::string> files;
                // A location that is itself a file is taken whatever its extension. A folder is
                // walked just when the provider declared some file type.
                if (!inside && isRegularFile(where.path)) files.push_back(where.path);
                else if (!inside && !declared.extensions.empty()) crawl(where.path, declared.extensions, 3, files);
                if (inside) files.emplace_back();
                // Collected for each location separately, so the sort below leaves the order of
                // the locations alone.
                std::vector<PresetListing> found;
                for (const std::string& file : files) {
                    Location at = where;
                    at.path = file;
                    Reader reader(pluginId, at);
                    clap_preset_discovery_metadata_receiver receiver = receiverFor(reader);
                    const bool ok = provider->get_metadata(provider, where.kind, inside ? nullptr : file.c_str(), &receiver);
                    // Stores the last preset, which no further begin_preset will finish.
                    reader.commit();
                    // If get_metadata fails, the presets it had already reported for that file are
                    // dropped as well.
                    if (ok) found.insert(found.end(), reader.out.begin(), reader.out.end());
                }
                // A folder's presets in name order, as the plug-in's own preset list has them.
                if (!inside)
                    std::stable_sort(found.begin(), found.end(), [](const PresetListing& a, const PresetListing& b) {
                        // Names that differ in case alone compare equal, and the stable sort
                        // leaves those in path order.
                        return ::strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
                    });
                all.insert(all.end(), found.begin(), found.end());
            }
        }
        // Also reached when init failed: each provider that create returned is destroyed, while
        // declared still exists.
        if (provider->destroy) provider->destroy(provider);
    }
    return all;
}

// One pass serves both rules. A full match returns at once, even after earlier starts were noted:
// with "Warm Pad" and "Warm", the text "warm" gives 1. Of several presets with the same full name,
// the first in the list wins.
int findPreset(const std::vector<PresetListing>& presets, const std::string& text, std::string& error) {
    const std::string want = lower(text);
    if (want.empty()) {
        error = "an empty preset name";
        return -1;
    }
    std::vector<int> starts;
    for (size_t i = 0; i < presets.size(); ++i) {
        const std::string name = lower(presets[i].name);
        if (name == want) return static_cast<int>(i);
        // For a name shorter than the text, compare sees the whole name and finds it unequal, so
        // no length test is needed.
        if (name.compare(0, want.size(), want) == 0) starts.push_back(static_cast<int>(i));
    }
    if (starts.size() == 1) return starts[0];
    if (starts.empty()) {
        error = "no preset is named '" + text + "'";
    } else {
        error = "'" + text + "' starts several preset names:";
        for (size_t k = 0; k < starts.size(); ++k)
            error += (k ? ", '" : " '") + presets[size_t(starts[k])].name + "'";
    }
    return -1;
}
