// Clap::Library: finding, initialising and releasing a CLAP entry, and the fallback file search.
#include "adapter/fsutil.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <system_error>
#include <utility>

namespace Clap {

// Opens a CLAP library and gathers what it offers, either from the module that holds this code or
// from a file found by name in the search directories. Both routes run dlopen, the lookup of
// "clap_entry", init, and then the reading of factories and descriptors, which a failed init
// skips. The entry pointer marks a Library as taken, so a second load is refused. The empty
// function here exists for its address, which the loader maps back to the module's file.
__attribute__((noinline)) void ffeomwe() { asm volatile(""); }

std::filesystem::path selfModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ffeomwe), &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
    return info.dli_fname;
}

// The module is already mapped, so dlopen on its own path adds a reference rather than a second
// copy. That reference is given back by the destructor, or right here when the symbol is missing.
Library::Library() {
    const std::filesystem::path self = selfModulePath();
    if (self.empty()) return;
    void* h = dlopen(self.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!h) return;
    auto* e = static_cast<const clap_plugin_entry*>(dlsym(h, "clap_entry"));
    if (!e) {
        dlclose(h);
        return;
    }
    handle = h;
    entry = e;
    loadedFromSelf = true;
    initEntry(self.c_str());
}

// deinit has to run before dlclose, since its code lives in the library. The factories and
// descriptors point there as well and must not be used afterwards.
Library::~Library() {
    // Only an entry that accepted init is owed its deinit.
    if (entry && initialised && entry->deinit) entry->deinit();
    if (handle) dlclose(handle);
}

void Library::initEntry(const char* path) {
    // A major version of 0 counts as incompatible. Returning here leaves initialised false, the
    // factories null and plugins empty, while entry stays set.
    if (entry->clap_version.major == 0 || !entry->init) return;
    if (entry->init(path)) {
        initialised = true;
        setupPluginsFromPluginEntry(path);
    }
}

bool Library::load(const char* path) {
    // A failed load changes no field, so the same Library can try the next file; after a success
    // this test turns further calls away.
    if (!path || entry) return false;
    void* h = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    if (!h) return false;
    auto* e = static_cast<const clap_plugin_entry*>(dlsym(h, "clap_entry"));
    if (!e) {
        dlclose(h);
        return false;
    }
    handle = h;
    entry = e;
    initEntry(path);
    return true;
}

void Library::setupPluginsFromPluginEntry(const char* /*path*/) {
    if (!entry || !entry->get_factory) return;
    auto factory = [this](const char* id) { return entry->get_factory(id); };
    pluginFactory = static_cast<const clap_plugin_factory*>(factory(CLAP_PLUGIN_FACTORY_ID));
    vst3Info = static_cast<const PluginFactoryAsVst3*>(factory(kPluginFactoryInfoVst3V1));
    // Remembers which layout answered: get_compatibility_json is the fifth slot and belongs only
    // to the newer record, so it must not be read from the older one.
    vst3InfoV1 = vst3Info != nullptr;
    if (!vst3Info) vst3Info = static_cast<const PluginFactoryAsVst3*>(factory(kPluginFactoryInfoVst3V0));
    auv2Info = factory("clap.plugin-factory-info-as-auv2.draft0");
    auv2LegacyInfo = factory("clap.plugin-factory-info-as-auv2-legacy/0");
    aaxInfo = factory("clap.plugin-factory-info-as-aax/1");
    araFactory = static_cast<const AraFactory*>(factory(kAraFactoryId));
    presetDiscovery = static_cast<const clap_preset_discovery_factory*>(factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
    if (!presetDiscovery)
        presetDiscovery =
            static_cast<const clap_preset_discovery_factory*>(factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT));

    // An entry that answers every id with one record has none of the optional factories.
    if (pluginFactory && static_cast<const void*>(pluginFactory) == static_cast<const void*>(vst3Info)) {
        vst3Info = nullptr;
        vst3InfoV1 = false;
        auv2Info = nullptr;
        auv2LegacyInfo = nullptr;
        araFactory = nullptr;
        presetDiscovery = nullptr;
    }

    // Starting from an empty list keeps a repeated call from listing descriptors twice.
    plugins.clear();
    if (!pluginFactory || !pluginFactory->get_plugin_count || !pluginFactory->get_plugin_descriptor) return;
    const uint32_t count = pluginFactory->get_plugin_count(pluginFactory);
    for (uint32_t i = 0; i < count; ++i) {
        const clap_plugin_descriptor* d = pluginFactory->get_plugin_descriptor(pluginFactory, i);
        // Skipped descriptors shift later positions: if the factory's index 0 is rejected, its
        // index 1 becomes plugins[0]. The pointers are borrowed from the entry.
        if (d && d->clap_version.major != 0) plugins.push_back(d);
    }
}

const PluginInfoAsVst3* Library::get_vst3_info(uint32_t index) const {
    if (!vst3Info || !vst3Info->get_vst3_info) return nullptr;
    return vst3Info->get_vst3_info(vst3Info, index);
}

const char* Library::get_vst3_compatibility() const {
    // The flag is tested before the slot is read, because a V0 record may end before it.
    if (!vst3Info || !vst3InfoV1 || !vst3Info->get_compatibility_json) return nullptr;
    return vst3Info->get_compatibility_json(vst3Info);
}

std::vector<std::filesystem::path> clapSearchRoots(const char* home, const char* clapPath) {
    std::vector<std::filesystem::path> roots{"/usr/lib/clap"};
    if (home && *home) roots.push_back(std::filesystem::path(home) / ".clap");
    if (clapPath) {
        const char* p = clapPath;
        // Splits at each colon and drops empty elements: "/a::/b:" yields "/a" and "/b". The text
        // after the last colon is handled before the loop ends.
        while (true) {
            const char* colon = std::strchr(p, ':');
            const std::string element = colon ? std::string(p, colon) : std::string(p);
            if (!element.empty()) roots.emplace_back(element);
            if (!colon) break;
            p = colon + 1;
        }
    }
    return roots;
}

namespace {

using FileId = std::pair<dev_t, ino_t>;

bool fileId(const std::filesystem::path& p, FileId& id) {
    struct stat st{};
    // stat follows links, so a link and its target give the same device and inode pair, which is
    // what lets the walk recognise a directory reached by two paths.
    if (::stat(p.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

/// Every directory below root, links followed; each directory is visited once, so a link cycle
/// ends the walk instead of looping.
void walk(const std::filesystem::path& root, std::vector<std::filesystem::path>& out, std::set<FileId>& seen) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::recursive_directory_iterator it(
        root, fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return; // a file-system error ends this root's walk
        std::error_code dec;
        if (!it->is_directory(dec) || dec) continue;
        FileId id;
        if (!fileId(it->path(), id) || !seen.insert(id).second) {
            // Without this the iterator would still descend into the directory on its next
            // increment.
            it.disable_recursion_pending(); // already walked (a link back up, or a second path to it)
            continue;
        }
        out.push_back(it->path());
    }
}

} // namespace

std::vector<std::filesystem::path> getValidCLAPSearchPaths() {
    std::vector<std::filesystem::path> paths = clapSearchRoots(std::getenv("HOME"), std::getenv("CLAP_PATH"));
    // Iterates over a copy, because walk appends to paths and may reallocate it.
    const std::vector<std::filesystem::path> roots = paths;
    std::set<FileId> seen;
    for (const auto& r : roots) {
        FileId id;
        // Marking the roots first keeps a link back to a root from restarting its walk. A root
        // nested in another is passed over there and covered by its own walk, so its
        // subdirectories are listed once.
        if (fileId(r, id)) seen.insert(id);
    }
    for (const auto& r : roots) {
        try {
            walk(r, paths, seen);
        } catch (...) {
            // a root that raises a file-system error is skipped
        }
    }
    return paths;
}

// Tries directories in search order, so an earlier root's own folder comes before a later one's.
// The library must not hold an entry yet, or each load is refused and the result is false.
bool findPlugin(Library& library, const std::string& name) {
    namespace fs = std::filesystem;
    if (name.empty() || name.find('/') != std::string::npos) return false; // a plain file name only
    const fs::path self = selfModulePath();
    const fs::path parent = self.has_parent_path() ? self.parent_path().filename() : fs::path();
    for (const fs::path& p : getValidCLAPSearchPaths()) {
        std::error_code ec;
        if (!fs::exists(p, ec)) continue;
        // For the name "x.clap" and a module in folder "Acme", each directory p is tried as
        // p/x.clap, p/Acme/x.clap, then x.clap under each entry of p. Entries that are plain files
        // drop out at the exists test.
        std::vector<fs::path> candidates{p / name};
        if (!parent.empty()) candidates.push_back(p / parent / name);
        for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) candidates.push_back(it->path() / name);
        for (const fs::path& c : candidates) {
            std::error_code cec;
            // A file that cannot be opened or lacks the symbol lets the search go on; one whose
            // init fails still ends it, as load returns true.
            if (fs::exists(c, cec) && library.load(c.c_str())) return true;
        }
    }
    return false;
}

} // namespace Clap
