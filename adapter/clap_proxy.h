// Clap::Plugin, the proxy that hosts one CLAP instance, and Clap::IHost, where its host callbacks go.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "sdk/clap/clap.h"

namespace Clap {

class Library;

/// The receiver of every host callback of the hosted plug-in (ClapAsVst3 for VST3). The proxy
/// forwards plainly; the receiver does its own locking.
class IHost {
public:
    virtual ~IHost() = default;

    virtual void mark_dirty() = 0;
    virtual void restartPlugin() = 0;
    virtual void request_process() = 0;
    virtual void request_callback() = 0;

    virtual void setupWrapperSpecifics(const clap_plugin_t* plugin) = 0;
    virtual void setupAudioBusses(const clap_plugin_t* plugin, const clap_plugin_audio_ports_t* audioPorts) = 0;
    virtual void setupMIDIBusses(const clap_plugin_t* plugin, const clap_plugin_note_ports_t* notePorts) = 0;
    virtual void setupParameters(const clap_plugin_t* plugin, const clap_plugin_params_t* params) = 0;

    virtual void param_rescan(clap_param_rescan_flags flags) = 0;
    virtual void param_clear(clap_id id, clap_param_clear_flags flags) = 0;
    virtual void param_request_flush() = 0;

    virtual void latency_changed() = 0;
    virtual void tail_changed() = 0;

    virtual bool gui_can_resize() = 0;
    virtual bool gui_request_resize(uint32_t width, uint32_t height) = 0;
    virtual bool gui_request_show() = 0;
    virtual bool gui_request_hide() = 0;

    virtual bool register_timer(uint32_t periodMs, clap_id* outId) = 0;
    virtual bool unregister_timer(clap_id id) = 0;

    virtual bool track_info_get(clap_track_info_t* info) = 0;

    virtual const char* host_get_name() = 0;
    virtual const char* wrapper_flavor() = 0;
    virtual const char* underlying_host_name() = 0;
    virtual const void* standalone_features() { return nullptr; }

    virtual void preset_loaded(uint32_t /*kind*/, const char* /*location*/, const char* /*key*/) {}
    virtual void preset_load_error(uint32_t /*kind*/, const char* /*location*/, const char* /*key*/,
                                   int32_t /*osError*/, const char* /*message*/) {}

    virtual bool supportsContextMenu() const = 0;
    virtual bool context_menu_populate(const clap_context_menu_target_t* target,
                                       const clap_context_menu_builder_t* builder) = 0;
    virtual bool context_menu_perform(const clap_context_menu_target_t* target, clap_id actionId) = 0;
    virtual bool context_menu_can_popup() = 0;
    virtual bool context_menu_popup(const clap_context_menu_target_t* target, int32_t screen, int32_t x,
                                    int32_t y) = 0;

    virtual bool register_fd(int fd, clap_posix_fd_flags_t flags) = 0;
    virtual bool modify_fd(int fd, clap_posix_fd_flags_t flags) = 0;
    virtual bool unregister_fd(int fd) = 0;
};

/// "tandrel.host-information/0": tells a plug-in that it runs inside a wrapper, and in which host.
struct HostWrapperInformation {
    const char*(CLAP_ABI* wrapper_flavor)(const clap_host_t* host);
    const char*(CLAP_ABI* underlying_host_name)(const clap_host_t* host);
};
inline constexpr const char* kHostInformationId = "tandrel.host-information/0";
inline constexpr const char* kStandaloneFeaturesId = "tandrel.standalone-features.draft/5";

/// The host extension tables the proxy answers (clapExtension).
namespace HostExt {
extern const clap_host_log log;
extern const clap_host_params params;
extern const clap_host_track_info trackinfo;
extern const clap_host_thread_check threadcheck;
extern const clap_host_gui hostgui;
extern const clap_host_timer_support hosttimer;
extern const clap_host_latency latency;
extern const clap_host_tail tail;
extern const clap_host_state state;
extern const clap_host_context_menu context_menu;
extern const clap_host_preset_load preset_load;
extern const HostWrapperInformation wrapper_host_information;
extern const clap_host_posix_fd_support hostposixfd;
/// Accepts any level and message; the adapter writes no log.
void CLAP_ABI host_log(const clap_host_t* host, clap_log_severity severity, const char* message);
} // namespace HostExt

/// Lowers the counter it raised when it goes out of scope; guards nest.
class ThreadOverride {
public:
    explicit ThreadOverride(int& counter) noexcept : counter_(&counter) { ++*counter_; }
    ThreadOverride(ThreadOverride&& o) noexcept : counter_(o.counter_) { o.counter_ = nullptr; }
    ThreadOverride(const ThreadOverride&) = delete;
    ThreadOverride& operator=(const ThreadOverride&) = delete;
    ThreadOverride& operator=(ThreadOverride&&) = delete;
    ~ThreadOverride() {
        if (counter_) --*counter_;
    }

private:
    int* counter_;
};

/// The plug-in's extensions, fetched once after a successful init; null when absent.
struct PluginExtensions {
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_audio_ports_t* audioports = nullptr;
    const clap_plugin_configurable_audio_ports_t* configurableAudioPorts = nullptr;
    const clap_plugin_surround_t* surround = nullptr;
    const clap_plugin_ambisonic_t* ambisonic = nullptr;
    const clap_plugin_audio_ports_activation_t* audioPortsActivation = nullptr;
    const clap_plugin_note_ports_t* noteports = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    const clap_plugin_render_t* render = nullptr;
    const clap_plugin_tail_t* tail = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
    const clap_plugin_timer_support_t* timer = nullptr;
    const clap_plugin_track_info_t* trackinfo = nullptr;
    const void* ara = nullptr;
    const clap_plugin_context_menu_t* contextmenu = nullptr;
    const void* gainAdjustmentMetering = nullptr;
    const clap_plugin_preset_load_t* presetLoad = nullptr;
    const void* auv2ParamOrdering = nullptr;
    const void* standaloneFeatures = nullptr;
    const clap_plugin_posix_fd_support_t* posixfd = nullptr;
};

/// Owns one CLAP instance and presents the host record to it. Not copyable or movable: the plug-in
/// keeps the address of `host`. Created on the VST3 host's main thread, which becomes `mainThread`.
class Plugin {
public:
    static std::shared_ptr<Plugin> createInstance(Library& library, size_t index, IHost* host);
    static std::shared_ptr<Plugin> createInstance(const clap_plugin_factory* factory, size_t index, IHost* host);
    static std::shared_ptr<Plugin> createInstance(const clap_plugin_factory* factory, const std::string& id,
                                                  IHost* host);

    explicit Plugin(IHost* parentHost);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    /// Stores the instance and calls its init; a refused init destroys it again (plugin stays null).
    void connectClap(const clap_plugin_t* instance);

    bool initialize();
    void terminate();
    void setSampleRate(double rate) noexcept { sampleRate = rate; }
    void setBlockSizes(uint32_t minFrames_, uint32_t maxFrames_) noexcept {
        minFrames = minFrames_;
        maxFrames = maxFrames_;
    }
    bool activate();
    void deactivate();
    bool start_processing();
    void stop_processing();
    void reset();
    void setBusActivation(bool isInput, uint32_t index, bool active);
    bool load(const clap_istream_t* stream);
    bool save(const clap_ostream_t* stream);
    bool loadPresetFromLocation(uint32_t kind, const char* location, const char* key);
    void log(clap_log_severity level, const char* message);

    bool is_main_thread() const noexcept;
    bool is_audio_thread() const noexcept;
    // Defined beside the per-thread counters: an extern thread_local reached from another unit
    // goes through a TLS wrapper that some link layouts resolve to null.
    [[nodiscard]] static ThreadOverride AlwaysMainThread() noexcept;
    [[nodiscard]] static ThreadOverride AlwaysAudioThread() noexcept;

    static const void* CLAP_ABI clapExtension(const clap_host_t* host, const char* id);
    static void CLAP_ABI clapRequestRestart(const clap_host_t* host);
    static void CLAP_ABI clapRequestProcess(const clap_host_t* host);
    static void CLAP_ABI clapRequestCallback(const clap_host_t* host);

    PluginExtensions ext;
    const clap_plugin_t* plugin = nullptr;
    clap_host_t host{};
    IHost* parentHost;
    std::thread::id mainThread;
    double sampleRate = 44100.0;
    uint32_t minFrames = 0;
    uint32_t maxFrames = 0;

private:
    void fetchExtensions();
    std::string hostName;
};

} // namespace Clap
