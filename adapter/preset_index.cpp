// Clap::PresetIndex: the background crawl through the preset-discovery factory.
#include "adapter/preset_index.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>

namespace Clap {

namespace {

namespace fs = std::filesystem;

// CLAP passes optional texts as null; this turns them into "" before they reach a std::string,
// which must not be built from null.
const char* orEmpty(const char* s) noexcept { return s ? s : ""; }

// What one provider declared from its init.
struct Declarations {
    // Holds copies, because the strings a provider passes in a declaration belong to it and are
    // read here only during that call.
    struct Location {
        uint32_t flags;
        std::string name;
        uint32_t kind;
        std::string path;
    };
    std::vector<std::string> extensions;
    bool anyFile = false; // a file type without extension matches every file
    std::vector<Location> locations;

    // The match is on the last extension, without its dot and case-sensitive: "lead.h2p" is looked
    // up as "h2p". A name with no extension or only a trailing dot fails the size check. A
    // provider that declared no file type at all gets every file.
    bool accepts(const fs::path& file) const {
        if (anyFile || extensions.empty()) return true;
        const std::string ext = file.extension().string();
        if (ext.size() < 2) return false;
        return std::find(extensions.begin(), extensions.end(), ext.substr(1)) != extensions.end();
    }
};

// The indexer handed to a provider carries a pointer to that provider's Declarations in
// indexer_data, so the C callbacks below need no global state.
Declarations* declarationsOf(const clap_preset_discovery_indexer* indexer) noexcept {
    return indexer ? static_cast<Declarations*>(indexer->indexer_data) : nullptr;
}

bool CLAP_ABI declareFiletype(const clap_preset_discovery_indexer* indexer,
                              const clap_preset_discovery_filetype* filetype) {
    Declarations* d = declarationsOf(indexer);
    if (!d || !filetype) return false;
    // The caller is plug-in code behind a C interface, so an allocation failure is turned into a
    // refusal rather than thrown through it.
    try {
        if (!filetype->file_extension || !*filetype->file_extension) d->anyFile = true;
        else d->extensions.emplace_back(filetype->file_extension);
        return true;
    } catch (...) {
        return false;
    }
}

bool CLAP_ABI declareLocation(const clap_preset_discovery_indexer* indexer,
                              const clap_preset_discovery_location* location) {
    Declarations* d = declarationsOf(indexer);
    if (!d || !location) return false;
    // A file location names a path; a location inside the plug-in names none.
    if (location->kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE) {
        if (!location->location || !*location->location) return false;
    } else if (location->kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location->location) {
        return false;
    }
    try {
        d->locations.push_back({location->flags, orEmpty(location->name), location->kind, orEmpty(location->location)});
        return true;
    } catch (...) {
        return false;
    }
}

bool CLAP_ABI declareSoundpack(const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack* pack) {
    return pack && pack->id; // accepted; presets name their pack themselves
}

const void* CLAP_ABI indexerExtension(const clap_preset_discovery_indexer*, const char*) { return nullptr; }

// Collects the presets of one get_metadata call.
struct Reader {
    Reader(std::vector<PresetEntry>& out_, const std::string& id, const std::atomic<bool>& stop)
        : out(out_), pluginId(id), cancelled(stop) {}
    // These three references point into the PresetIndex being crawled, so a Reader must not
    // outlive it. One Reader serves a whole location; crawl changes location and fallbackName for
    // each file.
    std::vector<PresetEntry>& out;
    const std::string& pluginId;
    const std::atomic<bool>& cancelled;
    uint32_t kind = CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN;
    std::string location;
    uint32_t locationFlags = 0;
    size_t collection = 0;
    std::string fallbackName;

    bool open = false;
    PresetEntry current;
    // A separate flag because 0 is a valid answer: a preset that reports flags 0 keeps 0 instead
    // of taking the location's flags.
    bool flagsSet = false;
    bool namesPlugins = false; // the preset said which plug-ins it is for
    bool forUs = false;

    // A preset that names no plug-in belongs to the entry's plug-ins alike.
    void commit() {
        // A preset is stored only once the next one begins or the read ends, since its plug-in ids
        // and flags arrive in later callbacks. One that names only other plug-ins is dropped here.
        if (open && (!namesPlugins || forUs)) {
            if (!flagsSet) current.flags = locationFlags;
            out.push_back(std::move(current));
        }
        open = false;
    }
};

Reader* readerOf(const clap_preset_discovery_metadata_receiver* r) noexcept {
    return r ? static_cast<Reader*>(r->receiver_data) : nullptr;
}

// Details that come before the first begin, or after a refused one, find no open preset and are
// ignored. An exception from f is swallowed and the preset keeps what it had.
template <class F> void onPreset(const clap_preset_discovery_metadata_receiver* r, F&& f) noexcept {
    Reader* reader = readerOf(r);
    if (!reader || !reader->open) return;
    try {
        f(*reader);
    } catch (...) {
    }
}

// Nothing is recorded here: whether a read failed is decided by what get_metadata returns, in
// readLocation.
void CLAP_ABI rcvError(const clap_preset_discovery_metadata_receiver*, int32_t, const char*) {}

bool CLAP_ABI rcvBegin(const clap_preset_discovery_metadata_receiver* r, const char* name, const char* loadKey) {
    Reader* reader = readerOf(r);
    if (!reader) return false;
    try {
        // Closes the previous preset first, even when the crawl is cancelled. After that `open` is
        // false, so a provider that carries on despite the refusal changes nothing.
        reader->commit();
        if (reader->cancelled.load(std::memory_order_relaxed)) return false;
        PresetEntry e;
        // The first non-empty one wins: the given name, then the load key, then the file's stem.
        // Inside the plug-in there is no file, so fallbackName is empty there.
        e.name = name && *name ? name : loadKey && *loadKey ? loadKey : reader->fallbackName;
        e.kind = reader->kind;
        e.location = reader->location;
        e.loadKey = orEmpty(loadKey);
        e.collection = reader->collection;
        reader->current = std::move(e);
        reader->flagsSet = reader->namesPlugins = reader->forUs = false;
        reader->open = true;
        return true;
    } catch (...) {
        return false;
    }
}

void CLAP_ABI rcvPluginId(const clap_preset_discovery_metadata_receiver* r, const clap_universal_plugin_id* id) {
    onPreset(r, [&](Reader& reader) {
        if (!id) return;
        reader.namesPlugins = true;
        // One match is enough and later ids do not undo it: a preset naming "a.synth" and then
        // "b.synth" is kept for either plug-in. An id of another plug-in format counts as named
        // but does not match.
        if (id->abi && id->id && !std::strcmp(id->abi, "clap") && reader.pluginId == id->id) reader.forUs = true;
    });
}

void CLAP_ABI rcvSoundpack(const clap_preset_discovery_metadata_receiver* r, const char* pack) {
    onPreset(r, [&](Reader& reader) { reader.current.soundpackId = orEmpty(pack); });
}

void CLAP_ABI rcvFlags(const clap_preset_discovery_metadata_receiver* r, uint32_t flags) {
    onPreset(r, [&](Reader& reader) {
        reader.current.flags = flags;
        reader.flagsSet = true;
    });
}

void CLAP_ABI rcvCreator(const clap_preset_discovery_metadata_receiver*, const char*) {}

void CLAP_ABI rcvDescription(const clap_preset_discovery_metadata_receiver* r, const char* text) {
    onPreset(r, [&](Reader& reader) { reader.current.description = orEmpty(text); });
}

// This and the other empty callbacks take details the index does not keep. They exist so that a
// provider can call every entry of the receiver.
void CLAP_ABI rcvTimestamps(const clap_preset_discovery_metadata_receiver*, clap_timestamp, clap_timestamp) {}
void CLAP_ABI rcvFeature(const clap_preset_discovery_metadata_receiver*, const char*) {}
void CLAP_ABI rcvExtraInfo(const clap_preset_discovery_metadata_receiver*, const char*, const char*) {}

// Lets every callback of a receiver land in one Reader.
clap_preset_discovery_metadata_receiver receiverFor(Reader& reader) {
    return {&reader, rcvError, rcvBegin, rcvPluginId, rcvSoundpack, rcvFlags, rcvCreator,
            rcvDescription, rcvTimestamps, rcvFeature, rcvExtraInfo};
}

// The files of a file location: the file itself, or the matching files below a directory in path
// order (links to directories are not followed, so a loop cannot trap the walk).
std::vector<fs::path> presetFiles(const std::string& path, const Declarations& d, const std::atomic<bool>& cancelled) {
    std::error_code ec;
    const fs::path root(path);
    // A location that is itself a file was named outright, so the declared extensions are not
    // applied to it.
    if (fs::is_regular_file(root, ec)) return {root};
    std::vector<fs::path> files;
    if (!fs::is_directory(root, ec)) return files;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    // increment(ec) reports an error instead of throwing, which ends the walk and keeps the files
    // found so far. If opening the directory fails, the loop does not start.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (cancelled.load(std::memory_order_relaxed)) break;
        // Kept apart from ec, so that one file whose type cannot be read is skipped without ending
        // the walk.
        std::error_code fileError;
        if (it->is_regular_file(fileError) && d.accepts(it->path())) files.push_back(it->path());
    }
    // In any case, as people read names; files named after their presets then list by name.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        const std::string x = a.string(), y = b.string();
        const int c = ::strcasecmp(x.c_str(), y.c_str());
        // Names that differ only in case compare equal above, so the exact text decides: "Pad"
        // comes before "pad". This keeps the order, and with it the preset indexes, independent of
        // the order the directory is listed in.
        return c != 0 ? c < 0 : x < y;
    });
    return files;
}

// One get_metadata call; what a failed read reported is dropped with it.
void readLocation(const clap_preset_discovery_provider* provider, Reader& reader, const char* location) {
    // Marks where this call's presets start, so that a failure removes just these and leaves
    // earlier files' presets in place.
    const size_t before = reader.out.size();
    clap_preset_discovery_metadata_receiver receiver = receiverFor(reader);
    const bool ok = provider->get_metadata && provider->get_metadata(provider, reader.kind, location, &receiver);
    // No callback marks the end of the last preset, so it is committed here. This has to come
    // before the erase, or a failed read would leave its last preset open for the next file.
    reader.commit();
    if (!ok) reader.out.erase(reader.out.begin() + static_cast<std::ptrdiff_t>(before), reader.out.end());
}

/// The modification time of a path in nanoseconds; -1 when there is nothing there.
int64_t modifiedNs(const std::string& path) noexcept {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    // Widened to 64 bits before multiplying: 5 s and 20 ns give 5000000020, already too large for
    // 32 bits.
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Weak pointers, so the registry does not keep an index alive: it goes with its last user. The
// factory address is part of the key, so equal plug-in ids from different factories stay apart.
struct Registry {
    std::mutex lock;
    std::map<std::pair<const void*, std::string>, std::weak_ptr<PresetIndex>> indexes;
};

// Never destroyed, so that an instance released during static destruction still finds it; in
// static storage, so an unloaded module leaves nothing behind once its indexes are gone.
Registry& registry() {
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* r = new (storage) Registry;
    return *r;
}

} // namespace

std::shared_ptr<PresetIndex> PresetIndex::forPlugin(const clap_preset_discovery_factory* factory,
                                                    const clap_plugin_descriptor* plugin) {
    if (!factory || !factory->count || !factory->get_descriptor || !factory->create || !plugin || !plugin->id)
        return nullptr;
    try {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        for (auto it = r.indexes.begin(); it != r.indexes.end();)
            it = it->second.expired() ? r.indexes.erase(it) : std::next(it);
        // Creates an empty slot for a new key, whose lock() gives null just as an expired one
        // does. If making the index then throws, the empty slot is swept by a later call.
        auto& slot = r.indexes[{factory, plugin->id}];
        std::shared_ptr<PresetIndex> index = slot.lock();
        if (!index) {
            index = std::make_shared<PresetIndex>(factory, plugin->id);
            // Tells the destructor that a registry slot may need clearing; an index built directly
            // leaves the registry alone.
            index->shared = true;
            slot = index;
        }
        return index;
    } catch (...) {
        return nullptr;
    }
}

bool PresetIndex::changedOnDisk() const {
    // The worker writes `watched` without a lock, so it may be read only once the crawl is
    // complete.
    if (!isComplete()) return false;
    for (const auto& [path, ns] : watched)
        if (modifiedNs(path) != ns) return true;
    return false;
}

std::shared_ptr<PresetIndex> PresetIndex::renewed(const std::shared_ptr<PresetIndex>& stale) {
    if (!stale) return nullptr;
    try {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        auto& slot = r.indexes[{stale->factory, stale->pluginId}];
        std::shared_ptr<PresetIndex> current = slot.lock();
        // When several users find the same index stale, the first call replaces it and the others
        // get that replacement instead of starting another crawl.
        if (current && current != stale) return current;
        auto fresh = std::make_shared<PresetIndex>(stale->factory, stale->pluginId);
        fresh->shared = true;
        slot = fresh;
        return fresh;
    } catch (...) {
        return nullptr;
    }
}

PresetIndex::PresetIndex(const clap_preset_discovery_factory* f, std::string id)
    : factory(f), pluginId(std::move(id)) {
    // Started in the body, after all members are initialised, because crawl uses them at once.
    worker = std::thread([this] { crawl(); });
}

PresetIndex::~PresetIndex() {
    // The crawl tests this between providers, locations and files and at each new preset, so the
    // join waits at most for the provider call or directory step in progress. Joining comes first
    // because the worker uses the members.
    cancelled = true;
    if (worker.joinable()) worker.join();
    if (!shared) return;
    // Drop this index's slot unless a successor took it already.
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.indexes.find({factory, pluginId});
    // By now no owner is left, so this index's own slot reads as expired. A slot that is still
    // live belongs to the index made by renewed and must stay.
    if (it != r.indexes.end() && it->second.expired()) r.indexes.erase(it);
}

// Runs on the worker thread and fills entries, groups and watched without a lock. That works
// because the accessors show them only after finish has set `complete`.
void PresetIndex::crawl() noexcept {
    static const char* const kName = "CLAP-as-VST3 preset index";
    try {
        const uint32_t providers = factory->count(factory);
        for (uint32_t i = 0; i < providers && !cancelled; ++i) {
            const clap_preset_discovery_provider_descriptor* desc = factory->get_descriptor(factory, i);
            if (!desc || !desc->id) continue;
            // Fresh for each provider, and declared before it so that the pointer in the indexer
            // stays valid until destroy has run.
            Declarations declared;
            const clap_preset_discovery_indexer indexer = {CLAP_VERSION, kName, "The Tandrel Team", nullptr, "0.17.0",
                                                           &declared, declareFiletype, declareLocation,
                                                           declareSoundpack, indexerExtension};
            const clap_preset_discovery_provider* provider = factory->create(factory, &indexer, desc->id);
            if (!provider) continue;
            // Locations are declared during init, so they can be read only after it succeeds. A
            // provider whose init fails is still destroyed below.
            if (provider->init && provider->init(provider)) {
                for (const Declarations::Location& loc : declared.locations) {
                    if (cancelled) break;
                    PresetCollection group{orEmpty(desc->name), loc.name, loc.kind, loc.path, loc.flags, entries.size(), 0};
                    Reader reader(entries, pluginId, cancelled);
                    reader.kind = loc.kind;
                    reader.locationFlags = loc.flags;
                    // The position this group takes when it is pushed below, after its presets
                    // have been read; displayName uses it to find the group's name.
                    reader.collection = groups.size();
                    if (loc.kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) {
                        readLocation(provider, reader, nullptr);
                    } else {
                        // Taken before the files are read: a change during the crawl renews it.
                        watched.emplace_back(loc.path, modifiedNs(loc.path));
                        for (const fs::path& file : presetFiles(loc.path, declared, cancelled)) {
                            if (cancelled) break;
                            reader.location = file.string();
                            reader.fallbackName = file.stem().string();
                            readLocation(provider, reader, reader.location.c_str());
                        }
                    }
                    // Presets of one location lie side by side in entries: with 40 before and 52
                    // after, the group has first 40 and count 12. An empty group is kept too.
                    group.count = entries.size() - group.first;
                    groups.push_back(std::move(group));
                }
            }
            if (provider->destroy) provider->destroy(provider);
        }
    } catch (...) {
        // What was read so far stays; an index is never left incomplete.
    }
    finish();
}

void PresetIndex::finish() {
    nonEmptyGroups = static_cast<size_t>(
        std::count_if(groups.begin(), groups.end(), [](const PresetCollection& g) { return g.count > 0; }));
    // Declared before the guard, so the listeners are destroyed after the lock is released and
    // their captured objects may use this index's listener calls while going away.
    std::map<uint64_t, Listener> due;
    std::lock_guard<std::mutex> guard(listenerLock);
    // The release store publishes entries, groups and nonEmptyGroups, so it must follow their last
    // write. Done under listenerLock, it cannot slip between a waiter's check and its sleep.
    complete.store(true, std::memory_order_release);
    due.swap(listeners);
    for (auto& [id, listener] : due) {
        try {
            // Called on the worker thread with listenerLock held, so a listener must not add or
            // remove listeners or wait for completion here. In return, once
            // removeCompletionListener returns, that listener is not running.
            listener();
        } catch (...) {
        }
    }
    completed.notify_all();
}

bool PresetIndex::waitUntilComplete(std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> guard(listenerLock);
    return completed.wait_for(guard, limit, [this] { return isComplete(); });
}

// Reports 0 until the crawl is complete, which also makes presetAt and indexOf answer "none" while
// the worker may still be moving entries.
size_t PresetIndex::size() const noexcept { return isComplete() ? entries.size() : 0; }

const PresetEntry* PresetIndex::presetAt(size_t index) const noexcept {
    return index < size() ? &entries[index] : nullptr;
}

int64_t PresetIndex::indexOf(uint32_t kind, const char* location, const char* loadKey) const noexcept {
    const size_t n = size();
    for (size_t i = 0; i < n; ++i) {
        const PresetEntry& e = entries[i];
        // Null and "" are the same here, matching how entries are stored: a preset inside the
        // plug-in has an empty location. With duplicates the lowest index is returned.
        if (e.kind == kind && e.location == orEmpty(location) && e.loadKey == orEmpty(loadKey))
            return static_cast<int64_t>(i);
    }
    return -1;
}

std::string PresetIndex::displayName(size_t index) const {
    const PresetEntry* e = presetAt(index);
    if (!e) return {};
    // The group name is added only when it tells presets apart: with two non-empty groups "Warm"
    // becomes "Factory / Warm", with one it stays "Warm".
    if (nonEmptyGroups > 1 && !groups[e->collection].name.empty()) return groups[e->collection].name + " / " + e->name;
    return e->name;
}

const std::vector<PresetCollection>& PresetIndex::collections() const noexcept {
    static const auto* none = new std::vector<PresetCollection>; // never destroyed, like the registry
    return isComplete() ? groups : *none;
}

uint64_t PresetIndex::addCompletionListener(Listener listener) {
    std::lock_guard<std::mutex> guard(listenerLock);
    const uint64_t id = nextListener++;
    // Checked under the lock that finish holds, so a listener is either called here at once, on
    // the caller's thread, or left for finish; it is not missed or called twice. An exception it
    // throws here reaches the caller.
    if (isComplete()) listener();
    else listeners.emplace(id, std::move(listener));
    return id;
}

void PresetIndex::removeCompletionListener(uint64_t id) {
    std::lock_guard<std::mutex> guard(listenerLock);
    // An id whose listener has already been called is no longer in the map, and erasing it does
    // nothing.
    listeners.erase(id);
}

} // namespace Clap
