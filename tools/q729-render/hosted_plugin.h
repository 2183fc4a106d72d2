// A CLAP plug-in loaded from its module file and driven the way a DAW drives it:
// dlopen, clap_entry, factory, one instance, then parameters, state and audio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/clap/clap.h"
#include "tools/q729-render/preset_catalog.h"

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

/// Owns the module handle and one instance; everything runs on the calling thread,
/// which is the main thread and, between startProcessing and stopProcessing, the audio thread.
/// Errors throw RenderError with a one-line message.
class HostedPlugin {
public:
    explicit HostedPlugin(const std::string& modulePath);
    ~HostedPlugin();
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    std::string name() const;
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
    void activate(double sampleRate, uint32_t maxFrames);
    /// In place is not assumed: in and out are separate channel arrays of `channels` each.
    void process(float* const* in, float* const* out, uint32_t channels, uint32_t frames);
    void deactivate();

private:
    void* module_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    bool entryInit_ = false;
    std::string pluginId_;
    std::string presetError_;  // the plug-in's reason for refusing the last preset
    clap_host_t host_{};
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_params_t* paramsExt_ = nullptr;
    const clap_plugin_state_t* stateExt_ = nullptr;
    const clap_plugin_configurable_audio_ports_t* portsExt_ = nullptr;
    std::vector<ParamInfo> params_;
    bool active_ = false;
    bool processing_ = false;
    int64_t steadyTime_ = 0;

    void readParams();
    void close() noexcept;
};
