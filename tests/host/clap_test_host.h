// A small CLAP host for tests: loads the built module with dlopen exactly as a DAW does and
// drives one or more plug-in instances through their C tables.
//
//   th::Module mod;                          // dlopen + clap_entry->init (Q729_CLAP_PATH by default)
//   th::TestHost host;                       // the host record; offers timer-support and params
//   th::Instance plug(mod, host);            // factory create + init
//   plug.activate(48000, 1, 512);
//   plug.start();
//   th::Audio audio({{2, 32}}, {{2, 32}}, 512);   // one stereo 32-bit input and output port
//   th::InputEvents in;  in.addParam(P_BASS, 7.0);
//   th::OutputEvents out;
//   plug.process(audio, 256, &in, &out);      // in/out may be null: the plug-in gets null lists
//   out.events()                              // what the plug-in pushed, in order
//
// Everything the plug-in calls back is recorded in the TestHost (extension queries, timer
// registrations, flush requests...). Each host extension can be withheld with
// host.withhold(id) before the plug-in asks for it. Streams over memory (MemOStream,
// MemIStream) can inject short transfers and failures. Nothing here allocates inside
// process() or the event-list callbacks once set up, so the allocation counter
// (alloc_counter.h) sees only the plug-in's own allocations.
//
// Not thread-safe: one test thread plays both the host's main thread and its audio thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sdk/clap/clap.h"

namespace th {

/// The path of the module this build produced.
const char* defaultModulePath() noexcept;

/// A loaded .clap file: dlopen, clap_entry lookup and entry init; deinit and dlclose at the end.
class Module {
public:
    explicit Module(const std::string& path = defaultModulePath());
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    void* handle() const noexcept { return handle_; }
    const clap_plugin_entry* entry() const noexcept { return entry_; }
    /// get_factory("clap.plugin-factory"); null if the module offers none.
    const clap_plugin_factory* factory() const noexcept;
    /// Descriptor 0 of the plug-in factory.
    const clap_plugin_descriptor* descriptor() const noexcept;

private:
    void* handle_ = nullptr;
    const clap_plugin_entry* entry_ = nullptr;
};

/// One recorded call of the plug-in into the host's timer support.
struct TimerCall {
    bool registered; // false: unregister_timer
    uint32_t periodMs; // 0 for unregister
    clap_id id;
};

/// One preset-load `loaded` notice; a null location or key is recorded as "(null)".
struct PresetLoadCall {
    uint32_t kind;
    std::string location;
    std::string key;
};

/// The clap_host record and the host extensions, recording every call.
class TestHost {
public:
    TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    const clap_host* host() const noexcept { return &host_; }

    /// Extension ids answered by get_extension: "clap.timer-support", "clap.params", "clap.log",
    /// "clap.thread-check", "clap.state", "clap.gui", "clap.preset-load/2" are offered by default.
    void withhold(const std::string& id) { withheld_.insert(id); }
    void offer(const std::string& id) { withheld_.erase(id); }

    // What the plug-in did to the host.
    std::vector<std::string> queries;           ///< every get_extension id, in order
    std::vector<TimerCall> timerCalls;          ///< register/unregister, in order
    std::map<clap_id, uint32_t> timers;         ///< live timers: id -> period in ms
    int flushRequests = 0;                      ///< params request_flush
    int rescans = 0;                            ///< params rescan
    uint32_t lastRescanFlags = 0;               ///< flags of the latest params rescan
    int clears = 0;                             ///< params clear
    int markDirty = 0;                          ///< state mark_dirty
    int restartRequests = 0, processRequests = 0, callbackRequests = 0;
    std::vector<std::string> logs;              ///< log messages
    std::vector<PresetLoadCall> presetLoads;    ///< preset-load loaded
    std::vector<std::string> presetErrors;      ///< preset-load on_error: "key: message"
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests; ///< gui request_resize
    bool refuseTimers = false;                  ///< register_timer answers false (id stays invalid)
    clap_id nextTimerId = 7;                    ///< id the next register_timer hands out

    /// Calls on_timer of the plug-in's timer-support for every live timer, once.
    void fireTimers(const clap_plugin* plugin) const;
    /// Number of host calls except get_extension queries.
    int callsBesidesQueries() const noexcept;

private:
    static TestHost& of(const clap_host* h) noexcept { return *static_cast<TestHost*>(h->host_data); }
    static const void* getExtension(const clap_host* h, const char* id) noexcept;

    clap_host host_{};
    std::set<std::string> withheld_;
};

/// Events for the plug-in to read: size/get over a list built by the test.
class InputEvents {
public:
    InputEvents();
    /// A core PARAM_VALUE event for the global value (note id, port, channel, key all -1).
    void addParam(clap_id id, double value, uint32_t time = 0);
    /// Any event record; copied (header.size bytes).
    void addRaw(const clap_event_header* ev);
    void clear() { events_.clear(); }
    uint32_t size() const noexcept { return uint32_t(events_.size()); }
    const clap_input_events* list() const noexcept { return &list_; }

private:
    std::vector<std::unique_ptr<uint64_t[]>> events_; // 8-byte aligned copies
    clap_input_events list_{};
};

/// One event pushed by the plug-in, decoded for the common kinds.
struct OutEvent {
    uint32_t size;
    uint32_t time;
    uint16_t space;
    uint16_t type;
    uint32_t flags;
    clap_id param;   ///< param value and gesture events
    double value;    ///< param value events
    int32_t noteId;  ///< param value events
    int16_t port, channel, key;
    void* cookie;
};

/// Sink for the plug-in's events; never allocates inside try_push (capacity is reserved).
class OutputEvents {
public:
    explicit OutputEvents(size_t capacity = 4096);
    const clap_output_events* list() const noexcept { return &list_; }
    const std::vector<OutEvent>& events() const noexcept { return events_; }
    void clear() noexcept { events_.clear(); }
    /// try_push answers false and keeps nothing while set.
    bool refuse = false;
    /// Compact text of the events, e.g. "begin 4, value 4=7, end 4".
    std::string describe() const;

private:
    std::vector<OutEvent> events_;
    clap_output_events list_{};
};

/// Failure knobs shared by the memory streams.
struct StreamFaults {
    uint64_t maxChunk = UINT64_MAX; ///< at most this many bytes per call (short transfers)
    int failAtCall = -1;            ///< 0-based call index that fails; -1: none
    int64_t failResult = -1;        ///< what the failing call returns (0 or -1)
};

/// clap_ostream writing into memory.
class MemOStream {
public:
    explicit MemOStream(StreamFaults f = {});
    const clap_ostream* stream() const noexcept { return &s_; }
    std::string data;
    int calls = 0;
    StreamFaults faults;

private:
    clap_ostream s_{};
};

/// clap_istream reading from memory; after the data it answers 0 (end).
class MemIStream {
public:
    explicit MemIStream(std::string text, StreamFaults f = {});
    const clap_istream* stream() const noexcept { return &s_; }
    std::string data;
    size_t pos = 0;
    int calls = 0;
    StreamFaults faults;

private:
    clap_istream s_{};
};

/// Shape of one audio port buffer: channel count and sample size (32, 64, or 0 for a port
/// that has neither buffer array).
struct PortShape {
    uint32_t channels;
    int bits;
};

/// Audio buffers for any combination of ports, channels and sample sizes.
class Audio {
public:
    Audio(std::vector<PortShape> inputs, std::vector<PortShape> outputs, uint32_t maxFrames);

    uint32_t maxFrames() const noexcept { return max_; }
    /// Sample access that works for 32- and 64-bit ports alike.
    double in(uint32_t port, uint32_t ch, uint32_t i) const;
    void setIn(uint32_t port, uint32_t ch, uint32_t i, double v);
    double out(uint32_t port, uint32_t ch, uint32_t i) const;
    void setOut(uint32_t port, uint32_t ch, uint32_t i, double v);
    /// Fills every input channel with v / every output channel with v.
    void fillIn(double v);
    void fillOut(double v);

    const clap_audio_buffer* inputs() const noexcept { return inBufs_.data(); }
    clap_audio_buffer* outputs() noexcept { return outBufs_.data(); }
    uint32_t inputCount() const noexcept { return uint32_t(inBufs_.size()); }
    uint32_t outputCount() const noexcept { return uint32_t(outBufs_.size()); }

private:
    struct Port {
        PortShape shape;
        std::vector<std::vector<float>> f;
        std::vector<std::vector<double>> d;
        std::vector<float*> fp;
        std::vector<double*> dp;
    };
    static void build(Port& port, clap_audio_buffer& buf, uint32_t frames);
    uint32_t max_;
    std::vector<Port> in_, out_;
    std::vector<clap_audio_buffer> inBufs_, outBufs_;
};

/// One plug-in instance: created through the module's factory and initialised; destroyed
/// (after stop and deactivate where needed) when the object goes.
class Instance {
public:
    /// Throws std::runtime_error if create or init fails.
    Instance(const Module& mod, TestHost& host, const char* pluginId = nullptr);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const clap_plugin* plugin() const noexcept { return plugin_; }
    template <class T> const T* ext(const char* id) const noexcept {
        return static_cast<const T*>(plugin_->get_extension(plugin_, id));
    }
    const clap_plugin_params* params() const noexcept { return ext<clap_plugin_params>(CLAP_EXT_PARAMS); }
    const clap_plugin_state* state() const noexcept { return ext<clap_plugin_state>(CLAP_EXT_STATE); }
    const clap_plugin_audio_ports* ports() const noexcept { return ext<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS); }

    bool activate(double rate = 48000.0, uint32_t minFrames = 1, uint32_t maxFrames = 512);
    void deactivate();
    bool start();
    void stop();
    void reset();
    bool active() const noexcept { return active_; }

    /// One process call over the first `frames` frames of `audio`; null lists are passed as null.
    clap_process_status process(Audio& audio, uint32_t frames, const InputEvents* in = nullptr,
                                const OutputEvents* out = nullptr);
    /// The steady_time the next process() passes; it then advances by the frames of each call.
    /// -1: the host does not count (stays -1). It stops at INT64_MAX, as a counting host would.
    void setSteadyTime(int64_t t) noexcept { steady_ = t; }
    /// Process with a caller-built record (for odd shapes: no ports, null buffer arrays...).
    clap_process_status processRaw(const clap_process& pr);

    /// Parameter value by id (NaN if get_value fails).
    double value(clap_id id) const;
    /// Saves the state into a string (throws if save answers false).
    std::string saveState() const;
    /// Loads a state text; the answer of load.
    bool loadState(const std::string& text) const;

    /// Ends the instance now (deactivating first if needed); the destructor then does nothing.
    void destroy();

private:
    const clap_plugin* plugin_ = nullptr;
    bool active_ = false;
    bool processing_ = false;
    int64_t steady_ = 0;
};

} // namespace th
