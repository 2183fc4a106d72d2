// Clap::Plugin: creation through the library, lifecycle calls, thread identity, host extensions.
#include "adapter/clap_proxy.h"

#include <cstring>

#include "adapter/fsutil.h"

namespace Clap {

// Per-thread counters that make the calling thread count as main or audio thread while raised.
static thread_local int g_main_thread_override = 0;
// A count rather than a flag, so that nested guards work. It belongs to the thread and not to a
// Plugin, so a raised counter changes the answer of every proxy asked on that thread.
static thread_local int g_audio_thread_override = 0;

// The counter stays raised only as long as the returned guard lives, so the caller must keep it in
// a named variable. It must also be destroyed on the thread that created it, because it points to
// that thread's counter.
ThreadOverride Plugin::AlwaysMainThread() noexcept { return ThreadOverride(g_main_thread_override); }
ThreadOverride Plugin::AlwaysAudioThread() noexcept { return ThreadOverride(g_audio_thread_override); }

namespace {

// The host record stores these pointers without copying the text, so they must stay valid as long
// as any plug-in instance; string literals do.
constexpr const char* kHostVendor = "The Tandrel Team";
constexpr const char* kHostUrl = "https://brenlow.example/sorvane-q729-ii";
constexpr const char* kHostVersion = "0.17.0";

// host_data is set to the proxy in the Plugin constructor, which is how these free C callbacks
// find their object.
Plugin* proxyOf(const clap_host_t* host) noexcept { return host ? static_cast<Plugin*>(host->host_data) : nullptr; }
// Null for a missing host record, and also for a proxy built without a receiver.
IHost* receiverOf(const clap_host_t* host) noexcept {
    Plugin* p = proxyOf(host);
    return p ? p->parentHost : nullptr;
}

/// Runs a forwarding call; no exception of the receiver reaches the plug-in.
template <class R, class F>
R forward(const clap_host_t* host, R fallback, F&& call) noexcept {
    IHost* h = receiverOf(host);
    if (!h) return fallback;
    // The callers are C function pointers into which no exception may escape, and leaving a
    // noexcept function would end the process. A throwing receiver therefore looks the same as a
    // missing one: the plug-in gets the fallback.
    try {
        return call(*h);
    } catch (...) {
        return fallback;
    }
}
// The same guard for calls without a result; a failure leaves no trace for the plug-in.
template <class F>
void forwardVoid(const clap_host_t* host, F&& call) noexcept {
    IHost* h = receiverOf(host);
    if (!h) return;
    try {
        call(*h);
    } catch (...) {
    }
}

// clap.params
void CLAP_ABI par_rescan(const clap_host_t* h, clap_param_rescan_flags flags) {
    // Capturing by reference works because the call runs before forwardVoid returns, on the
    // plug-in's calling thread.
    forwardVoid(h, [&](IHost& r) { r.param_rescan(flags); });
}
void CLAP_ABI par_clear(const clap_host_t*, clap_id, clap_param_clear_flags) {} // nothing to clear
void CLAP_ABI par_request_flush(const clap_host_t* h) {
    forwardVoid(h, [](IHost& r) { r.param_request_flush(); });
}

// clap.track-info/1
bool CLAP_ABI ti_get(const clap_host_t* h, clap_track_info_t* info) {
    return forward(h, false, [&](IHost& r) { return r.track_info_get(info); });
}

// clap.thread-check
bool CLAP_ABI tc_is_main(const clap_host_t* h) {
    // The thread checks are answered by the proxy itself, so they work without a receiver. Only a
    // missing proxy gives false.
    const Plugin* p = proxyOf(h);
    return p && p->is_main_thread();
}
bool CLAP_ABI tc_is_audio(const clap_host_t* h) {
    const Plugin* p = proxyOf(h);
    return p && p->is_audio_thread();
}

// clap.gui
void CLAP_ABI gui_resize_hints_changed(const clap_host_t*) {}
bool CLAP_ABI gui_request_resize(const clap_host_t* h, uint32_t w, uint32_t hgt) {
    return forward(h, false, [&](IHost& r) { return r.gui_request_resize(w, hgt); });
}
bool CLAP_ABI gui_request_show(const clap_host_t* h) {
    return forward(h, false, [](IHost& r) { return r.gui_request_show(); });
}
bool CLAP_ABI gui_request_hide(const clap_host_t*) { return false; }
void CLAP_ABI gui_closed(const clap_host_t*, bool) {}

// clap.timer-support
bool CLAP_ABI tm_register(const clap_host_t* h, uint32_t periodMs, clap_id* outId) {
    return forward(h, false, [&](IHost& r) { return r.register_timer(periodMs, outId); });
}
bool CLAP_ABI tm_unregister(const clap_host_t* h, clap_id id) {
    return forward(h, false, [&](IHost& r) { return r.unregister_timer(id); });
}

// clap.latency, clap.tail, clap.state
void CLAP_ABI lat_changed(const clap_host_t* h) {
    forwardVoid(h, [](IHost& r) { r.latency_changed(); });
}
void CLAP_ABI tail_changed(const clap_host_t* h) {
    forwardVoid(h, [](IHost& r) { r.tail_changed(); });
}
void CLAP_ABI st_mark_dirty(const clap_host_t* h) {
    forwardVoid(h, [](IHost& r) { r.mark_dirty(); });
}

// clap.context-menu/1
bool CLAP_ABI cm_populate(const clap_host_t* h, const clap_context_menu_target_t* target,
                          const clap_context_menu_builder_t* builder) {
    return forward(h, false, [&](IHost& r) {
        // Without menu support this reports success with no items added, whereas cm_can_popup
        // answers false in the same situation.
        return r.supportsContextMenu() ? r.context_menu_populate(target, builder) : true;
    });
}
bool CLAP_ABI cm_perform(const clap_host_t* h, const clap_context_menu_target_t* target, clap_id actionId) {
    return forward(h, false, [&](IHost& r) { return r.context_menu_perform(target, actionId); });
}
bool CLAP_ABI cm_can_popup(const clap_host_t* h) {
    return forward(h, false, [](IHost& r) { return r.supportsContextMenu(); });
}
bool CLAP_ABI cm_popup(const clap_host_t* h, const clap_context_menu_target_t* target, int32_t screen, int32_t x,
                       int32_t y) {
    return forward(h, false, [&](IHost& r) { return r.context_menu_popup(target, screen, x, y); });
}

// clap.preset-load/2
void CLAP_ABI pl_on_error(const clap_host_t* h, uint32_t kind, const char* location, const char* key,
                          int32_t osError, const char* message) {
    forwardVoid(h, [&](IHost& r) { r.preset_load_error(kind, location, key, osError, message); });
}
void CLAP_ABI pl_loaded(const clap_host_t* h, uint32_t kind, const char* location, const char* key) {
    forwardVoid(h, [&](IHost& r) { r.preset_loaded(kind, location, key); });
}

// tandrel.host-information/0
const char* CLAP_ABI hi_flavor(const clap_host_t* h) {
    // The cast fixes the result type: R is deduced from the fallback alone, and a bare nullptr
    // would make it nullptr_t, which cannot hold the returned text.
    return forward(h, static_cast<const char*>(nullptr), [](IHost& r) { return r.wrapper_flavor(); });
}
const char* CLAP_ABI hi_host_name(const clap_host_t* h) {
    return forward(h, static_cast<const char*>(nullptr), [](IHost& r) { return r.underlying_host_name(); });
}

// clap.posix-fd-support
bool CLAP_ABI fd_register(const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
    return forward(h, false, [&](IHost& r) { return r.register_fd(fd, flags); });
}
bool CLAP_ABI fd_modify(const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
    return forward(h, false, [&](IHost& r) { return r.modify_fd(fd, flags); });
}
bool CLAP_ABI fd_unregister(const clap_host_t* h, int fd) {
    return forward(h, false, [&](IHost& r) { return r.unregister_fd(fd); });
}

// Neither argument may be null; clapExtension rejects a null id before it gets here.
bool same(const char* a, const char* b) noexcept { return std::strcmp(a, b) == 0; }

} // namespace

namespace HostExt {
void CLAP_ABI host_log(const clap_host_t*, clap_log_severity, const char*) {}

const clap_host_log log = {host_log};
// These tables are filled by position, so the order must follow the fields of the CLAP structs.
// Some neighbours share a signature, such as show and hide or fd_register and fd_modify, and
// swapping them would still compile. The tables are static because a plug-in may keep the pointer
// for its whole life.
const clap_host_params params = {par_rescan, par_clear, par_request_flush};
const clap_host_track_info trackinfo = {ti_get};
const clap_host_thread_check threadcheck = {tc_is_main, tc_is_audio};
const clap_host_gui hostgui = {gui_resize_hints_changed, gui_request_resize, gui_request_show, gui_request_hide,
                               gui_closed};
const clap_host_timer_support hosttimer = {tm_register, tm_unregister};
const clap_host_latency latency = {lat_changed};
const clap_host_tail tail = {tail_changed};
const clap_host_state state = {st_mark_dirty};
const clap_host_context_menu context_menu = {cm_populate, cm_perform, cm_can_popup, cm_popup};
const clap_host_preset_load preset_load = {pl_on_error, pl_loaded};
const HostWrapperInformation wrapper_host_information = {hi_flavor, hi_host_name};
const clap_host_posix_fd_support hostposixfd = {fd_register, fd_modify, fd_unregister};
} // namespace HostExt

// Returns the same tables to every instance; the callbacks tell instances apart by the host
// pointer they receive. Null tells the plug-in that an extension is not supported. Nothing here
// depends on the instance being connected, so a plug-in may ask during its init.
const void* CLAP_ABI Plugin::clapExtension(const clap_host_t* host, const char* id) {
    if (!id) return nullptr;
    if (same(id, CLAP_EXT_LOG)) return &HostExt::log;
    if (same(id, CLAP_EXT_PARAMS)) return &HostExt::params;
    if (same(id, CLAP_EXT_TRACK_INFO)) return &HostExt::trackinfo;
    if (same(id, CLAP_EXT_THREAD_CHECK)) return &HostExt::threadcheck;
    if (same(id, CLAP_EXT_GUI)) return &HostExt::hostgui;
    if (same(id, CLAP_EXT_TIMER_SUPPORT)) return &HostExt::hosttimer;
    if (same(id, CLAP_EXT_LATENCY)) return &HostExt::latency;
    if (same(id, CLAP_EXT_TAIL)) return &HostExt::tail;
    if (same(id, CLAP_EXT_STATE)) return &HostExt::state;
    if (same(id, CLAP_EXT_CONTEXT_MENU)) return &HostExt::context_menu;
    // Plug-ins built against the older id get the same table, so both ids must keep one layout.
    if (same(id, CLAP_EXT_PRESET_LOAD) || same(id, CLAP_EXT_PRESET_LOAD_COMPAT)) return &HostExt::preset_load;
    if (same(id, kHostInformationId)) return &HostExt::wrapper_host_information;
    // The one answer that is not a table of this proxy: the receiver supplies the pointer, and
    // IHost returns null by default.
    if (same(id, kStandaloneFeaturesId))
        return forward(host, static_cast<const void*>(nullptr), [](IHost& r) { return r.standalone_features(); });
    if (same(id, CLAP_EXT_POSIX_FD_SUPPORT)) return &HostExt::hostposixfd;
    return nullptr;
}

// This and the two requests below run the receiver directly on the thread the plug-in calls from.
// Nothing is queued or moved to another thread here, so the receiver must cope with that.
void CLAP_ABI Plugin::clapRequestRestart(const clap_host_t* host) {
    forwardVoid(host, [](IHost& r) { r.restartPlugin(); });
}
void CLAP_ABI Plugin::clapRequestProcess(const clap_host_t* host) {
    forwardVoid(host, [](IHost& r) { r.request_process(); });
}
void CLAP_ABI Plugin::clapRequestCallback(const clap_host_t* host) {
    forwardVoid(host, [](IHost& r) { r.request_callback(); });
}

// The constructing thread is recorded as the main thread for good. The whole host record is filled
// here, before any factory sees its address, because a plug-in may call back while it is being
// created.
Plugin::Plugin(IHost* parent) : parentHost(parent), mainThread(std::this_thread::get_id()) {
    const char* name = parent ? parent->host_get_name() : nullptr;
    // The name is copied, so the receiver's text need not outlive this call. A missing receiver or
    // a null name gives the fixed one.
    hostName = name ? name : "CLAP-As-VST3-Wrapper";
    host.clap_version = {1, 2, 10};
    host.host_data = this;
    // Points into hostName's own buffer, so hostName must not change after this.
    host.name = hostName.c_str();
    host.vendor = kHostVendor;
    host.url = kHostUrl;
    host.version = kHostVersion;
    host.get_extension = clapExtension;
    host.request_restart = clapRequestRestart;
    host.request_process = clapRequestProcess;
    host.request_callback = clapRequestCallback;
}

Plugin::~Plugin() {
    // Needed when terminate was not called; terminate clears the pointer, so the instance is not
    // destroyed twice. The members are still alive at this point, so the plug-in can use the host
    // record while it is destroyed.
    if (plugin) plugin->destroy(plugin);
}

// Null means a bad index, no factory, or a factory that created nothing. A plug-in that refuses
// its init still yields a proxy, but with a null `plugin`, so callers must check that or the
// result of initialize().
std::shared_ptr<Plugin> Plugin::createInstance(Library& library, size_t index, IHost* host) {
    if (index >= library.plugins.size() || !library.pluginFactory) return nullptr;
    // The proxy comes first because create_plugin needs the address of its host record. If
    // creation fails, the proxy is dropped with `plugin` still null, and its destructor has
    // nothing to destroy.
    auto proxy = std::make_shared<Plugin>(host);
    const clap_plugin_factory* f = library.pluginFactory;
    const clap_plugin_t* instance = f->create_plugin(f, &proxy->host, library.plugins[index]->id);
    if (!instance) return nullptr;
    proxy->connectClap(instance);
    return proxy;
}

std::shared_ptr<Plugin> Plugin::createInstance(const clap_plugin_factory* factory, size_t index, IHost* host) {
    // The bound check also makes the narrowing to 32 bits below lossless, since the count itself
    // is 32 bits wide.
    if (!factory || index >= factory->get_plugin_count(factory)) return nullptr;
    const clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, static_cast<uint32_t>(index));
    if (!d || !d->id) return nullptr;
    // Hands over to the overload that looks up by id, with its own copy of the text.
    return createInstance(factory, std::string(d->id), host);
}

std::shared_ptr<Plugin> Plugin::createInstance(const clap_plugin_factory* factory, const std::string& id,
                                               IHost* host) {
    if (!factory) return nullptr;
    auto proxy = std::make_shared<Plugin>(host);
    const clap_plugin_t* instance = factory->create_plugin(factory, &proxy->host, id.c_str());
    if (!instance) return nullptr;
    proxy->connectClap(instance);
    return proxy;
}

void Plugin::connectClap(const clap_plugin_t* instance) {
    plugin = instance;
    if (!plugin) return;
    // CLAP requires init before any other call on the instance. After a refusal the instance is
    // destroyed and the pointer cleared, which keeps the destructor and terminate from destroying
    // it again.
    if (!plugin->init(plugin)) {
        plugin->destroy(plugin);
        plugin = nullptr;
        return;
    }
    // Must follow init, as CLAP forbids get_extension before it.
    fetchExtensions();
}

void Plugin::fetchExtensions() {
    // Asks for the current id first and for the fallback only if that gives null. The result is
    // untyped, so each cast below must name the struct that belongs to its id; the compiler cannot
    // notice a mismatch.
    auto get = [this](const char* id, const char* fallback = nullptr) -> const void* {
        const void* e = plugin->get_extension(plugin, id);
        if (!e && fallback) e = plugin->get_extension(plugin, fallback);
        return e;
    };
    ext.state = static_cast<const clap_plugin_state_t*>(get(CLAP_EXT_STATE));
    ext.params = static_cast<const clap_plugin_params_t*>(get(CLAP_EXT_PARAMS));
    ext.audioports = static_cast<const clap_plugin_audio_ports_t*>(get(CLAP_EXT_AUDIO_PORTS));
    ext.configurableAudioPorts = static_cast<const clap_plugin_configurable_audio_ports_t*>(
        get(CLAP_EXT_CONFIGURABLE_AUDIO_PORTS, CLAP_EXT_CONFIGURABLE_AUDIO_PORTS_COMPAT));
    ext.surround = static_cast<const clap_plugin_surround_t*>(get(CLAP_EXT_SURROUND, CLAP_EXT_SURROUND_COMPAT));
    ext.ambisonic = static_cast<const clap_plugin_ambisonic_t*>(get(CLAP_EXT_AMBISONIC, CLAP_EXT_AMBISONIC_COMPAT));
    ext.audioPortsActivation = static_cast<const clap_plugin_audio_ports_activation_t*>(
        get(CLAP_EXT_AUDIO_PORTS_ACTIVATION, CLAP_EXT_AUDIO_PORTS_ACTIVATION_COMPAT));
    ext.noteports = static_cast<const clap_plugin_note_ports_t*>(get(CLAP_EXT_NOTE_PORTS));
    ext.latency = static_cast<const clap_plugin_latency_t*>(get(CLAP_EXT_LATENCY));
    ext.render = static_cast<const clap_plugin_render_t*>(get(CLAP_EXT_RENDER));
    ext.tail = static_cast<const clap_plugin_tail_t*>(get(CLAP_EXT_TAIL));
    ext.gui = static_cast<const clap_plugin_gui_t*>(get(CLAP_EXT_GUI));
    ext.timer = static_cast<const clap_plugin_timer_support_t*>(get(CLAP_EXT_TIMER_SUPPORT));
    ext.trackinfo = static_cast<const clap_plugin_track_info_t*>(get(CLAP_EXT_TRACK_INFO));
    ext.ara = get("org.ara-audio.ara.pluginextension/2");
    ext.contextmenu =
        static_cast<const clap_plugin_context_menu_t*>(get(CLAP_EXT_CONTEXT_MENU, CLAP_EXT_CONTEXT_MENU_COMPAT));
    ext.gainAdjustmentMetering = get("clap.gain-adjustment-metering/0");
    ext.presetLoad = static_cast<const clap_plugin_preset_load_t*>(get(CLAP_EXT_PRESET_LOAD, CLAP_EXT_PRESET_LOAD_COMPAT));
    ext.auv2ParamOrdering = get("clap.plugin-auv2-param-ordering/0");
    ext.standaloneFeatures = get(kStandaloneFeaturesId);
    ext.posixfd = static_cast<const clap_plugin_posix_fd_support_t*>(get(CLAP_EXT_POSIX_FD_SUPPORT));

    // The adapter offers an editor only for embedded X11 windows.
    if (ext.gui && !(ext.gui->is_api_supported && ext.gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false)))
        ext.gui = nullptr;
}

// Lets the receiver read the plug-in's layout, wrapper specifics first, then audio, notes and
// parameters. A missing extension only skips its step. False means that there is no receiver, or
// no instance, for example after a refused init.
bool Plugin::initialize() {
    if (!plugin || !parentHost) return false;
    parentHost->setupWrapperSpecifics(plugin);
    if (ext.audioports) parentHost->setupAudioBusses(plugin, ext.audioports);
    if (ext.noteports) parentHost->setupMIDIBusses(plugin, ext.noteports);
    if (ext.params) parentHost->setupParameters(plugin, ext.params);
    return true;
}

// A second call does nothing. The pointers in `ext` are not cleared and are dead from here on; the
// methods below test `plugin` before they use one, and new code must do the same.
void Plugin::terminate() {
    if (plugin) plugin->destroy(plugin);
    plugin = nullptr;
}

// Call setSampleRate and setBlockSizes first: the values are passed on as they stand, and both
// frame counts start at 0.
bool Plugin::activate() { return plugin && plugin->activate(plugin, sampleRate, minFrames, maxFrames); }

void Plugin::deactivate() {
    if (plugin) plugin->deactivate(plugin);
}

bool Plugin::start_processing() {
    if (!plugin) return false;
    // CLAP makes this an audio-thread call, but the adapter may issue it from the main thread. The
    // guard makes clap.thread-check answer "audio" to a plug-in that asks. It is a named variable
    // so that it lasts until the plug-in has returned.
    auto audio = AlwaysAudioThread();
    return plugin->start_processing(plugin);
}

void Plugin::stop_processing() {
    if (!plugin) return;
    // The same override as in start_processing, for the matching audio-thread call.
    auto audio = AlwaysAudioThread();
    plugin->stop_processing(plugin);
}

void Plugin::reset() {
    if (!plugin) return;
    // reset is an audio-thread call in CLAP as well.
    auto audio = AlwaysAudioThread();
    plugin->reset(plugin);
}

// Does nothing when the plug-in lacks the extension, and the plug-in's answer is not passed on.
// The 32 announces 32-bit sample buffers.
void Plugin::setBusActivation(bool isInput, uint32_t index, bool active) {
    if (plugin && ext.audioPortsActivation && ext.audioPortsActivation->set_active)
        ext.audioPortsActivation->set_active(plugin, isInput, index, active, 32);
}

bool Plugin::load(const clap_istream_t* stream) {
    // False covers a missing state extension as well as a load the plug-in refused; the caller
    // cannot tell them apart.
    return plugin && ext.state && ext.state->load(plugin, stream);
}

bool Plugin::save(const clap_ostream_t* stream) {
    return plugin && ext.state && ext.state->save(plugin, stream);
}

bool Plugin::loadPresetFromLocation(uint32_t kind, const char* location, const char* key) {
    // False likewise covers both a missing extension and a refusal.
    return plugin && ext.presetLoad && ext.presetLoad->from_location(plugin, kind, location, key);
}

void Plugin::log(clap_log_severity level, const char* message) { HostExt::host_log(&host, level, message); }

bool Plugin::is_main_thread() const noexcept {
    // The override is tested first, so a guard makes any thread count as the main thread while it
    // lives.
    if (g_main_thread_override != 0) return true;
    return std::this_thread::get_id() == mainThread;
}

// No audio thread is recorded: every thread except the main one counts as audio, including a
// worker thread. At least one of the two checks is therefore true on any thread, and both are true
// on the main thread under an audio guard. Do not treat them as opposites.
bool Plugin::is_audio_thread() const noexcept {
    if (g_audio_thread_override != 0) return true;
    return std::this_thread::get_id() != mainThread;
}

} // namespace Clap
