// Clap::PresetIndex: the presets a hosted CLAP plug-in announces through its entry's
// preset-discovery factory, crawled once in the background and then read-only.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/clap/clap.h"

namespace Clap {

/// One preset, as the plug-in's preset-load extension wants it back.
struct PresetEntry {
    std::string name;        // as the provider reported it (or the file's stem)
    uint32_t kind = CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN;
    std::string location;    // the file for file presets; empty for presets inside the plug-in
    std::string loadKey;     // entry inside a container; empty when none
    uint32_t flags = 0;      // CLAP_PRESET_DISCOVERY_IS_*; the location's when the preset set none
    std::string description;
    std::string soundpackId;
    size_t collection = 0;   // index into PresetIndex::collections()
};

/// One declared location of one provider, with its presets as a contiguous run of entries.
struct PresetCollection {
    std::string provider;    // the provider's display name
    std::string name;        // the location's display name
    uint32_t kind = CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN;
    std::string location;    // file or directory; empty for the plug-in's own presets
    uint32_t flags = 0;
    size_t first = 0;        // entries [first, first + count)
    size_t count = 0;
};

/// Built on a thread of its own: every provider of the factory is created with the index's
/// indexer, its declared locations are read (plug-in locations directly, file locations file by
/// file: a file as given, a directory walked for the declared file types in path order, case aside), and
/// every preset that applies to the plug-in is kept. Until the crawl completes the index reads
/// as empty; afterwards it never changes, so readers need no lock. When a file location changes
/// on disk (a preset saved, renamed or deleted), a new index replaces it (`renewed`).
class PresetIndex {
public:
    using Listener = std::function<void()>;

    /// The index for one plug-in of one entry; instances of the same plug-in share it while any
    /// of them holds it. Null without a factory or descriptor.
    static std::shared_ptr<PresetIndex> forPlugin(const clap_preset_discovery_factory* factory,
                                                  const clap_plugin_descriptor* plugin);

    /// Starts the crawl for presets of `pluginId` (abi "clap").
    PresetIndex(const clap_preset_discovery_factory* factory, std::string pluginId);
    /// Stops the crawl at the next preset or file and waits for it.
    ~PresetIndex();
    PresetIndex(const PresetIndex&) = delete;
    PresetIndex& operator=(const PresetIndex&) = delete;

    bool isComplete() const noexcept { return complete.load(std::memory_order_acquire); }
    bool waitUntilComplete(std::chrono::milliseconds limit) const;

    /// 0, null, -1 and empty until complete.
    size_t size() const noexcept;
    const PresetEntry* presetAt(size_t index) const noexcept;
    /// The position of the preset with this kind, location and key (null and empty are alike).
    int64_t indexOf(uint32_t kind, const char* location, const char* loadKey) const noexcept;
    /// The preset's name, led by its collection's name when presets come from several collections.
    std::string displayName(size_t index) const;
    const std::vector<PresetCollection>& collections() const noexcept;

    /// True when a file location read by the crawl has changed on disk since (a file or folder
    /// with another modification time, one appeared or gone). False until complete. A few
    /// stat calls; main thread.
    bool changedOnDisk() const;
    /// A fresh crawl that takes the place of `stale` for the instances that ask forPlugin from
    /// now on; when another instance renewed it already, that index.
    static std::shared_ptr<PresetIndex> renewed(const std::shared_ptr<PresetIndex>& stale);

    /// Called once, on the crawl thread when it completes, or at once when already complete.
    /// A listener must not call back into the index.
    uint64_t addCompletionListener(Listener listener);
    /// After this returns the listener is never called again.
    void removeCompletionListener(uint64_t id);

private:
    void crawl() noexcept;
    void finish();

    const clap_preset_discovery_factory* factory;
    const std::string pluginId;
    std::vector<PresetEntry> entries;            // written by the crawl only before `complete`
    std::vector<PresetCollection> groups;
    std::vector<std::pair<std::string, int64_t>> watched; // file locations and their mtimes (ns; -1 none)
    size_t nonEmptyGroups = 0;
    std::atomic<bool> complete{false};
    std::atomic<bool> cancelled{false};
    mutable std::mutex listenerLock;
    mutable std::condition_variable completed;
    std::map<uint64_t, Listener> listeners;
    uint64_t nextListener = 1;
    bool shared = false; // has a slot in the registry of forPlugin
    std::thread worker;
};

} // namespace Clap
