// A CLAP plug-in loaded from its module file and driven the way a DAW drives it:
// dlopen, clap_entry, factory, one instance, then parameters, state and audio.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sdk/clap/clap.h"
#include "tools/hostkit/preset_catalog.h"

/// One parameter as the plug-in describes it.
struct ParamInfo {
    clap_id id = 0;
    uint32_t flags = 0;
    std::string name;
    double min = 0.0;
    double max = 0.0;
    double def = 0.0;

    bool stepped() const { return (flags & CLAP_PARAM_IS_STEPPED) != 0; }
};

/// Owns the module handle and one instance. The thread that creates it is the main thread;
/// the audio thread is the one that calls startProcessing, processAudio and stopProcessing
/// (the same thread in a renderer, which uses activate's own start). The host offers timers
/// (run by fireTimers), parameter flush requests and state change notices, all served on the
/// main thread. Errors throw HostError with a one-line message.
class HostedPlugin {
public:
    explicit HostedPlugin(const std::string& modulePath, const char* hostName = "q729-render");
    ~HostedPlugin();
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    std::string name() const;
    std::string version() const;  // the descriptor's
    const clap_plugin_t* plugin() const { return plugin_; }
    /// The module's factory for `id`, or null (the plug-in factory is always there).
    const void* factory(const char* id) const;
    /// The editor extension, or null.
    const clap_plugin_gui_t* gui() const;
    const std::vector<ParamInfo>& params() const { return params_; }

    double value(clap_id id) const;
    /// The plug-in's own text for a value; empty if it has none.
    std::string text(clap_id id, double value) const;
    /// The plug-in's text-to-value; false if it refused the text.
    bool parse(clap_id id, const std::string& text, double& out) const;
    /// Sends one parameter-value event through the params flush (only while inactive).
    void setValue(clap_id id, double value);

    /// The presets the module's discovery factory announces for this plug-in.
    std::vector<PresetListing> presets() const;
    /// Loads one of them through the plug-in's preset-load extension (main thread).
    void loadPreset(const PresetListing& preset);

    void loadState(const std::string& bytes);
    std::string saveState() const;

    /// Asks for mono or stereo ports; a plug-in without configurable ports keeps its own.
    void configureChannels(uint32_t channels);
    /// Activates and, unless told otherwise, starts processing on this thread.
    void activate(double sampleRate, uint32_t maxFrames, bool start = true);
    /// In place is not assumed: in and out are separate channel arrays of `channels` each.
    void process(float* const* in, float* const* out, uint32_t channels, uint32_t frames);
    /// Stops processing (if still running) and deactivates; main thread.
    void deactivate();
    bool active() const { return active_; }

    // Audio thread, real-time safe: no allocation, no lock, no exception.
    bool startProcessing() noexcept;
    void stopProcessing() noexcept;
    /// One block; false if the plug-in reported an error. `events` (null: none) are the
    /// block's input events, in time order.
    bool processAudio(float* const* in, float* const* out, uint32_t channels, uint32_t frames,
                      const clap_input_events_t* events = nullptr) noexcept;

    // Main thread.
    /// Runs every registered timer once (a caller ticking at the shortest period serves all).
    void fireTimers();
    /// Serves what the plug-in asked for since the last call: its main-thread callback, and a
    /// parameter flush while it is inactive.
    void serviceRequests();
    /// True once after the plug-in said its state changed.
    bool takeStateDirty() { return stateDirty_.exchange(false); }

private:
    void* module_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    bool entryInit_ = false;
    clap_host_t host_{};
    clap_host_timer_support_t hostTimers_{};
    clap_host_params_t hostParams_{};
    clap_host_state_t hostState_{};
    clap_host_preset_load_t hostPresetLoad_{};
    std::string pluginId_;
    std::string presetError_;  // the plug-in's reason for refusing the last preset
    std::vector<std::pair<clap_id, uint32_t>> timers_;
    clap_id nextTimer_ = 1;
    std::atomic<bool> flushWanted_{false};
    std::atomic<bool> callbackWanted_{false};
    std::atomic<bool> stateDirty_{false};
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_params_t* paramsExt_ = nullptr;
    const clap_plugin_state_t* stateExt_ = nullptr;
    const clap_plugin_configurable_audio_ports_t* portsExt_ = nullptr;
    std::vector<ParamInfo> params_;
    bool active_ = false;
    std::atomic<bool> processing_{false};
    int64_t steadyTime_ = 0;

    static const void* hostExtension(const clap_host_t* host, const char* id);
    static HostedPlugin& of(const clap_host_t* host) { return *static_cast<HostedPlugin*>(host->host_data); }
    void readParams();
    void close() noexcept;
};
