// A scriptable CLAP plug-in for driving the adapter through cases the real plug-in cannot
// produce on demand (editor gestures, refused init or state, rescans, timers, thread checks).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/clap/clap.h"

namespace fake {

/// One scripted output event, pushed at the next flush or process call.
struct Out {
    uint16_t type;   // CLAP_EVENT_PARAM_GESTURE_BEGIN / _END / CLAP_EVENT_PARAM_VALUE
    clap_id param;
    double value;
};

/// One preset a provider reports for a location inside the plug-in.
struct FakePreset {
    std::string name;
    std::string key;
    std::string pluginId = "test.fake"; // empty: names no plug-in
    uint32_t flags = 0;
    bool setsFlags = false;
};

/// One location the provider declares. File locations are read from disk: each line of a file
/// is a preset "name|key|plugin id" (empty fields left out); a line "!fail" fails the read.
struct FakeLocation {
    std::string name;
    uint32_t kind = CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN;
    std::string path;
    uint32_t flags = 0;
    std::vector<FakePreset> presets;
};

/// One from_location call.
struct PresetLoad {
    uint32_t kind;
    std::string location; // "(null)" for null
    std::string key;      // "(null)" for null
    bool operator==(const PresetLoad& o) const { return kind == o.kind && location == o.location && key == o.key; }
};

/// What the plug-in does and what it saw. Reset with reset() before each test.
struct Control {
    // behaviour
    bool failInit = false;
    bool failActivate = false;
    uint32_t latency = 0;
    uint32_t timerPeriod = 0;        // registers a timer in init when non-zero
    uint32_t rescanDuringLoad = 0;   // param rescan flags sent from inside state load
    bool midiInput = false;          // offers one note input port that accepts MIDI
    bool gui = false;                // offers "clap.gui": embedded x11, aspect 2:1, 400 x 200 at first
    bool guiX11 = true;              // ...supporting "x11" (else only "win32")
    bool guiCanResize = true;
    std::string state = "fake-state";
    std::vector<Out> script;         // pushed (and cleared) at the next flush/process
    double values[3] = {0.0, 0.0, 1.0};
    // host extras: which extensions the plug-in offers, and how they answer
    bool contextMenu = false;
    bool trackInfo = false;
    bool ara = false;
    bool gainMeter = false;
    double gainDb = 0.0;
    bool presetLoad = false;
    bool presetLoadFails = false;
    std::vector<FakeLocation> presetLocations;
    std::vector<std::string> presetExtensions{"fkp"};
    int metadataDelayMs = 0; // each get_metadata call takes this long
    std::atomic<bool> holdMetadata{false}; // get_metadata waits while set
    std::atomic<int> mainCallUs{0};        // each main-thread call takes at least this long

    // observations
    const clap_host_t* host = nullptr;
    std::string hostName;
    clap_id timerId = CLAP_INVALID_ID;
    std::atomic<int> flushes{0};
    std::atomic<int> processes{0};
    std::atomic<int> mainThreadCallbacks{0};
    std::atomic<int> timerFires{0};
    std::atomic<uint64_t> lastTimerMs{0};
    std::vector<uint64_t> timerTimesMs; // guarded by lock
    bool loadSawMain = false, loadSawAudio = true;
    bool processSawAudio = false;
    double activateRate = 0;
    uint32_t activateMin = 0, activateMax = 0;
    std::vector<clap_event_param_value_t> received; // values the plug-in got, in order
    std::vector<clap_event_midi_t> midiReceived;     // MIDI events the plug-in got, in order
    std::vector<int64_t> steadyTimes;                // steady_time of each process call
    std::vector<std::string> guiCalls;               // "create", "set_parent 42", "set_size 800x400", ...
    uint32_t guiWidth = 400, guiHeight = 200;
    std::vector<PresetLoad> presetLoads;             // guarded by lock
    int trackChanges = 0;
    bool trackGot = false;
    clap_track_info_t track{};                       // what the host answered in changed()
    void* araController = nullptr;
    int32_t araKnown = 0, araAssigned = 0;
    std::atomic<int> gainReads{0};
    std::atomic<bool> gainReadOffAudio{false};
    std::atomic<int> providersAlive{0};
    std::atomic<int> metadataCalls{0};
    std::atomic<int> mainCalls{0};    // calls into main-thread functions
    std::atomic<int> mainOverlaps{0}; // ...that began while another thread was inside one
    const void* araFactoryOut = nullptr;  // what the ARA extension hands out
    const void* araInstanceOut = nullptr;
    std::mutex lock;
};

Control& control();
void reset();

/// The plug-in's entry record.
extern const clap_plugin_entry_t entry;
/// Its preset-discovery factory (one provider, "test.fake.presets").
extern const clap_preset_discovery_factory_t presetFactory;
/// What the ARA extension hands out.
extern const int araFactoryToken;
extern const int araInstanceToken;

/// Host extension helpers for tests.
const void* hostExtension(const char* id);

} // namespace fake
