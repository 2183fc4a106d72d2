/*
 * Loads a CLAP module, creates the first plug-in it lists and drives it through the CLAP C
 * interface. The plug-in calls back through the host tables, whose functions find this object by
 * host_data; requests from it mostly just set an atomic flag that serviceRequests() or
 * takeStateDirty() picks up later. Small adapters present a single parameter event or a string as
 * the lists and streams CLAP expects. Audio needs activate() and a successful startProcessing()
 * before processAudio(), and deactivate() undoes both. close() does the teardown for the
 * destructor and for a constructor that fails halfway.
 */
#include "tools/hostkit/hosted_plugin.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "tools/hostkit/host_error.h"
#include "version.h"

namespace {

void hostRequest(const clap_host_t*) {}

// Empty input list and an output list that drops what the plug-in reports.
uint32_t noEvents(const clap_input_events_t*) { return 0; }
const clap_event_header_t* noEvent(const clap_input_events_t*, uint32_t) { return nullptr; }
// True means the event was accepted, so the plug-in has no cause to treat its output as refused or
// to try again.
bool dropEvent(const clap_output_events_t*, const clap_event_header_t*) { return true; }
const clap_input_events_t NO_INPUT = {nullptr, noEvents, noEvent};
const clap_output_events_t DROP_OUTPUT = {nullptr, dropEvent};

// One parameter event for a flush.
struct OneEvent {
    // The list's ctx points at this object on setValue's stack, so the list is valid only during
    // that one flush.
    clap_event_param_value_t ev;
};
uint32_t oneSize(const clap_input_events_t*) { return 1; }
const clap_event_header_t* oneGet(const clap_input_events_t* list, uint32_t i) {
    return i == 0 ? &static_cast<const OneEvent*>(list->ctx)->ev.header : nullptr;
}

// A read position in a borrowed string, which has to outlive the load call.
struct ReadCursor {
    const std::string* bytes;
    size_t pos;
};
int64_t readBytes(const clap_istream_t* s, void* buf, uint64_t size) {
    auto* c = static_cast<ReadCursor*>(s->ctx);
    // At the end n becomes 0, which a CLAP stream takes as end of file: 300 bytes read through a
    // 256-byte buffer come as 256, then 44, then 0.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, c->bytes->size() - c->pos));
    std::memcpy(buf, c->bytes->data() + c->pos, n);
    c->pos += n;
    return static_cast<int64_t>(n);
}
int64_t writeBytes(const clap_ostream_t* s, const void* buf, uint64_t size) {
    // Bound what one plug-in may write; a state is text of a few hundred bytes.
    auto* out = static_cast<std::string*>(s->ctx);
    // The limit is 64 MiB over all writes of one save. -1 is the stream's error value, and nothing
    // of the refused piece is kept.
    if (out->size() + size > (64u << 20)) return -1;
    out->append(static_cast<const char*>(buf), static_cast<size_t>(size));
    return static_cast<int64_t>(size);
}

std::string dlError() {
    const char* e = dlerror();
    return e ? e : "unknown error";
}

}  // namespace

HostedPlugin::HostedPlugin(const std::string& modulePath, const char* hostName) {
    host_.clap_version = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};
    // of() casts this pointer back in the callbacks, so the object must stay at one address while
    // the plug-in lives.
    host_.host_data = this;
    host_.name = hostName;
    host_.vendor = "brenlow";
    host_.url = "";
    host_.version = Q729_VERSION;
    host_.get_extension = hostExtension;
    host_.request_restart = hostRequest;
    host_.request_process = hostRequest;  // processing never sleeps here
    // CLAP lets a plug-in ask for this from any thread, so only a flag is set here;
    // serviceRequests() makes the call on the main thread.
    host_.request_callback = [](const clap_host_t* h) { of(h).callbackWanted_.store(true); };
    hostTimers_.register_timer = [](const clap_host_t* h, uint32_t period, clap_id* id) {
        if (!id) return false;
        HostedPlugin& self = of(h);
        try {
            // No exception may cross the C interface, so a failed allocation becomes a plain
            // false, and nextTimer_ has not moved yet.
            self.timers_.emplace_back(self.nextTimer_, period);
        } catch (...) {
            return false;
        }
        *id = self.nextTimer_++;
        return true;
    };
    hostTimers_.unregister_timer = [](const clap_host_t* h, clap_id id) {
        auto& t = of(h).timers_;
        const auto end = std::remove_if(t.begin(), t.end(), [id](const auto& e) { return e.first == id; });
        const bool found = end != t.end();
        t.erase(end, t.end());
        return found;
    };
    hostParams_.rescan = [](const clap_host_t*, clap_param_rescan_flags) {};
    hostParams_.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
    hostParams_.request_flush = [](const clap_host_t* h) { of(h).flushWanted_.store(true); };
    hostState_.mark_dirty = [](const clap_host_t* h) { of(h).stateDirty_.store(true); };
    // Only to hear why a preset was refused; the values a load changes come with its rescan.
    hostPresetLoad_.on_error = [](const clap_host_t* h, uint32_t, const char*, const char*, int32_t, const char* msg) {
        // Copied for loadPreset(), which adds it to its own error message when the load fails.
        of(h).presetError_ = msg && *msg ? msg : "no reason given";
    };
    hostPresetLoad_.loaded = [](const clap_host_t*, uint32_t, const char*, const char*) {};

    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps the module's symbols out of the lookup for libraries loaded later.
    module_ = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) throw HostError("cannot load plug-in '" + modulePath + "': " + dlError());
    // A constructor that throws runs no destructor, so the handler has to release whatever was
    // acquired up to that point.
    try {
        entry_ = static_cast<const clap_plugin_entry_t*>(dlsym(module_, "clap_entry"));
        if (!entry_) throw HostError("'" + modulePath + "' is not a CLAP plug-in (no clap_entry)");
        if (entry_->clap_version.major < 1 || !entry_->init || !entry_->get_factory)
            throw HostError("'" + modulePath + "' has an incompatible CLAP entry");
        if (!entry_->init(modulePath.c_str()))
            throw HostError("plug-in '" + modulePath + "' refused to initialise");
        // Set only after init succeeded, because close() uses it to choose between deinit and
        // unloading the file.
        entryInit_ = true;
        auto* factory = static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
        if (!factory || factory->get_plugin_count(factory) == 0)
            throw HostError("'" + modulePath + "' offers no plug-in");
        const clap_plugin_descriptor_t* desc = factory->get_plugin_descriptor(factory, 0);
        if (!desc || !desc->id) throw HostError("'" + modulePath + "' has no plug-in descriptor");
        pluginId_ = desc->id;
        plugin_ = factory->create_plugin(factory, &host_, desc->id);
        if (!plugin_) throw HostError("plug-in '" + modulePath + "' could not be created");
        if (!plugin_->init(plugin_)) {
            // A plug-in whose init failed still has to be destroyed. Clearing the pointer keeps
            // close() from doing it a second time.
            plugin_->destroy(plugin_);
            plugin_ = nullptr;
            throw HostError("plug-in '" + modulePath + "' failed to initialise");
        }
        // CLAP allows extension queries only once init has succeeded. A null result means the
        // plug-in lacks the extension, so the methods using these three pointers check them first.
        paramsExt_ = static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
        stateExt_ = static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
        portsExt_ = static_cast<const clap_plugin_configurable_audio_ports_t*>(
            plugin_->get_extension(plugin_, CLAP_EXT_CONFIGURABLE_AUDIO_PORTS));
        readParams();
    } catch (...) {
        close();
        throw;
    }
}

HostedPlugin::~HostedPlugin() { close(); }

// The plug-in may ask during its own init, so the constructor fills the tables before it loads the
// module. They are members, so the returned pointers last as long as this object.
const void* HostedPlugin::hostExtension(const clap_host_t* h, const char* id) {
    if (!h || !id) return nullptr;
    HostedPlugin& self = of(h);
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &self.hostTimers_;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &self.hostParams_;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &self.hostState_;
    if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0 || std::strcmp(id, CLAP_EXT_PRESET_LOAD_COMPAT) == 0)
        return &self.hostPresetLoad_;
    return nullptr;
}

const void* HostedPlugin::factory(const char* id) const { return entry_->get_factory(id); }

const clap_plugin_gui_t* HostedPlugin::gui() const {
    return static_cast<const clap_plugin_gui_t*>(plugin_->get_extension(plugin_, CLAP_EXT_GUI));
}

void HostedPlugin::fireTimers() {
    auto* ts = static_cast<const clap_plugin_timer_support_t*>(plugin_->get_extension(plugin_, CLAP_EXT_TIMER_SUPPORT));
    if (!ts || !ts->on_timer) return;
    const auto live = timers_;  // a timer may register or unregister others
    for (const auto& t : live) ts->on_timer(plugin_, t.first);
}

void HostedPlugin::serviceRequests() {
    // The flag is cleared before the call, so a request made from inside the callback is kept for
    // the next round.
    if (callbackWanted_.exchange(false) && plugin_->on_main_thread) plugin_->on_main_thread(plugin_);
    // While active, the next process call delivers what the flush would (and a flush here
    // could meet a process call starting on the audio thread).
    if (!active_ && flushWanted_.exchange(false) && paramsExt_ && paramsExt_->flush)
        paramsExt_->flush(plugin_, &NO_INPUT, &DROP_OUTPUT);
}

void HostedPlugin::close() noexcept {
    if (plugin_) {
        // CLAP requires a plug-in to be inactive before destroy, and its instances to be gone
        // before the entry's deinit.
        deactivate();
        plugin_->destroy(plugin_);
        plugin_ = nullptr;
    }
    // Once its entry has run, the module stays mapped until the process ends, as in most
    // DAWs, so nothing the plug-in left behind (thread-local data, exit handlers) can point
    // into unmapped code. A file that never got that far is closed again.
    if (entryInit_) entry_->deinit();
    else if (module_) dlclose(module_);
    entryInit_ = false;
    module_ = nullptr;
}

std::string HostedPlugin::name() const {
    return plugin_->desc && plugin_->desc->name ? plugin_->desc->name : "";
}

std::string HostedPlugin::version() const {
    return plugin_->desc && plugin_->desc->version ? plugin_->desc->version : "";
}

void HostedPlugin::readParams() {
    if (!paramsExt_) return;
    const uint32_t n = paramsExt_->count(plugin_);
    for (uint32_t i = 0; i < n; ++i) {
        clap_param_info_t info{};
        // A parameter that cannot be described is left out, so a position in params_ need not
        // match the plug-in's index; use the id.
        if (!paramsExt_->get_info(plugin_, i, &info)) continue;
        info.name[sizeof info.name - 1] = 0;
        params_.push_back({info.id, info.flags, info.name, info.min_value, info.max_value, info.default_value});
    }
}

double HostedPlugin::value(clap_id id) const {
    double v = 0.0;
    if (!paramsExt_ || !paramsExt_->get_value(plugin_, id, &v))
        throw HostError("the plug-in did not report the value of parameter " + std::to_string(id));
    return v;
}

std::string HostedPlugin::text(clap_id id, double value) const {
    char buf[256] = {};
    if (!paramsExt_ || !paramsExt_->value_to_text(plugin_, id, value, buf, sizeof buf)) return "";
    buf[sizeof buf - 1] = 0;
    return buf;
}

bool HostedPlugin::parse(clap_id id, const std::string& text, double& out) const {
    return paramsExt_ && paramsExt_->text_to_value(plugin_, id, text.c_str(), &out);
}

void HostedPlugin::setValue(clap_id id, double value) {
    if (!paramsExt_ || !paramsExt_->flush) throw HostError("the plug-in has no parameters to set");
    OneEvent one{};
    one.ev.header.size = sizeof(clap_event_param_value_t);
    one.ev.header.time = 0;
    one.ev.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    one.ev.header.type = CLAP_EVENT_PARAM_VALUE;
    one.ev.header.flags = 0;
    one.ev.param_id = id;
    one.ev.cookie = nullptr;
    // -1 is CLAP's wildcard for note, port, channel and key: the value applies to the parameter as
    // a whole, not to a single voice.
    one.ev.note_id = -1;
    one.ev.port_index = -1;
    one.ev.channel = -1;
    one.ev.key = -1;
    one.ev.value = value;
    const clap_input_events_t in = {&one, oneSize, oneGet};
    paramsExt_->flush(plugin_, &in, &DROP_OUTPUT);
}

std::vector<PresetListing> HostedPlugin::presets() const { return discoverPresets(entry_, pluginId_); }

void HostedPlugin::loadPreset(const PresetListing& preset) {
    auto* load = static_cast<const clap_plugin_preset_load_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PRESET_LOAD));
    if (!load)
        load = static_cast<const clap_plugin_preset_load_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PRESET_LOAD_COMPAT));
    if (!load || !load->from_location) throw HostError("the plug-in cannot load presets");
    // Cleared first so that the reason for an earlier refusal is not reported for this preset;
    // on_error may fill it during the call below.
    presetError_.clear();
    // CLAP marks an absent location or load key with null, not with an empty string.
    const char* location = preset.location.empty() ? nullptr : preset.location.c_str();
    const char* key = preset.loadKey.empty() ? nullptr : preset.loadKey.c_str();
    if (!load->from_location(plugin_, preset.kind, location, key))
        throw HostError("the plug-in refused the preset '" + preset.name + "'" +
                        (presetError_.empty() ? "" : ": " + presetError_));
}

void HostedPlugin::loadState(const std::string& bytes) {
    if (!stateExt_) throw HostError("the plug-in has no state to load");
    ReadCursor cursor{&bytes, 0};
    const clap_istream_t in = {&cursor, readBytes};
    if (!stateExt_->load(plugin_, &in)) throw HostError("the plug-in refused the state");
}

std::string HostedPlugin::saveState() const {
    if (!stateExt_) throw HostError("the plug-in has no state to save");
    std::string bytes;
    const clap_ostream_t out = {&bytes, writeBytes};
    if (!stateExt_->save(plugin_, &out)) throw HostError("the plug-in could not save its state");
    return bytes;
}

void HostedPlugin::configureChannels(uint32_t channels) {
    if (!portsExt_) return;
    const char* type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    // Input port 0 and output port 0 go into one request, so they change together.
    const clap_audio_port_configuration_request_t req[2] = {
        {true, 0, channels, type, nullptr},
        {false, 0, channels, type, nullptr},
    };
    // A plug-in that turns the request down keeps its ports, and the caller gets no error.
    if (portsExt_->can_apply_configuration(plugin_, req, 2)) portsExt_->apply_configuration(plugin_, req, 2);
}

void HostedPlugin::activate(double sampleRate, uint32_t maxFrames, bool start) {
    // The minimum of 1 allows short blocks: with maxFrames 512, a last block of 100 frames is
    // within the announced range.
    if (!plugin_->activate(plugin_, sampleRate, 1, maxFrames))
        throw HostError("the plug-in could not be activated at " + std::to_string(sampleRate) + " Hz");
    // Set before the start, because startProcessing() refuses while active_ is false. If the start
    // fails, the plug-in stays active until deactivate() or close().
    active_ = true;
    if (start && !startProcessing()) throw HostError("the plug-in could not start processing");
}

bool HostedPlugin::startProcessing() noexcept {
    if (!active_) return false;
    // A repeated call while running does not reach the plug-in again; after a failed start, the
    // next call tries once more.
    if (!processing_.load()) processing_.store(plugin_->start_processing(plugin_));
    return processing_.load();
}

void HostedPlugin::stopProcessing() noexcept {
    // The exchange lets deactivate() call this after the audio thread has already stopped, without
    // a second stop_processing.
    if (processing_.exchange(false)) plugin_->stop_processing(plugin_);
}

void HostedPlugin::process(float* const* in, float* const* out, uint32_t channels, uint32_t frames) {
    if (!processAudio(in, out, channels, frames)) throw HostError("the plug-in reported a processing error");
}

bool HostedPlugin::processAudio(float* const* in, float* const* out, uint32_t channels, uint32_t frames,
                                const clap_input_events_t* events) noexcept {
    clap_audio_buffer_t inBuf{};
    inBuf.data32 = const_cast<float**>(in);
    inBuf.channel_count = channels;
    clap_audio_buffer_t outBuf{};
    outBuf.data32 = const_cast<float**>(out);
    outBuf.channel_count = channels;

    clap_process_t proc{};
    proc.steady_time = steadyTime_;
    proc.frames_count = frames;
    proc.transport = nullptr;  // free-running: there is no song position
    proc.audio_inputs = &inBuf;
    proc.audio_outputs = &outBuf;
    proc.audio_inputs_count = 1;
    proc.audio_outputs_count = 1;
    proc.in_events = events ? events : &NO_INPUT;
    proc.out_events = &DROP_OUTPUT;
    // Any status other than the error counts as success, including those that say the plug-in
    // could sleep.
    const bool ok = plugin_->process(plugin_, &proc) != CLAP_PROCESS_ERROR;
    // The clock advances even after a failed block: two blocks of 512 frames take it from 0 to
    // 1024 either way.
    steadyTime_ += frames;
    return ok;
}

void HostedPlugin::deactivate() {
    // Processing has to end before the plug-in is deactivated. When it is already inactive,
    // neither step calls the plug-in.
    stopProcessing();
    if (active_) plugin_->deactivate(plugin_);
    active_ = false;
}
