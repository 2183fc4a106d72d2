// The test host's module loader, host record, event lists, streams, buffers and instance.
#include "tests/host/clap_test_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace th {

// The build can name the module through Q729_CLAP_PATH; without that macro the bare file name is
// the fallback.
const char* defaultModulePath() noexcept {
#ifdef Q729_CLAP_PATH
    return Q729_CLAP_PATH;
#else
    return "Sorvane-Q729-II.clap";
#endif
}

// ---- Module -------------------------------------------------------------------------------

Module::Module(const std::string& path) {
    // RTLD_NOW resolves the functions the module needs at load time, so a missing one is reported
    // here by dlerror and not in the middle of a later call. RTLD_LOCAL keeps the module's symbols
    // from serving libraries loaded afterwards.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
    entry_ = static_cast<const clap_plugin_entry*>(dlsym(handle_, "clap_entry"));
    if (!entry_ || !entry_->init || !entry_->init(path.c_str())) {
        // A constructor that throws gets no destructor call, so the handle is closed here. deinit
        // is not called because init never succeeded.
        dlclose(handle_);
        throw std::runtime_error("clap_entry missing or its init failed: " + path);
    }
}

Module::~Module() {
    // deinit is code inside the library, so it must run before dlclose unmaps it. Plug-in
    // instances made from this module must be destroyed earlier for the same reason.
    entry_->deinit();
    dlclose(handle_);
}

// Asks the entry anew on each call and returns null when the module offers no plug-in factory,
// which callers have to check.
const clap_plugin_factory* Module::factory() const noexcept {
    return static_cast<const clap_plugin_factory*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

const clap_plugin_descriptor* Module::descriptor() const noexcept {
    const clap_plugin_factory* f = factory();
    // Index 0 is the module's first plug-in; the Instance constructor takes its id when none is
    // given.
    return f ? f->get_plugin_descriptor(f, 0) : nullptr;
}

// ---- Host record and host extensions -------------------------------------------------------

namespace {

// Each callback finds its record through host_data, which the TestHost constructor sets to its own
// address. The record therefore has to stay in place while a plug-in holds the clap_host pointer.
TestHost& hostOf(const clap_host* h) { return *static_cast<TestHost*>(h->host_data); }

// Declared ahead because the table below needs the addresses before the bodies appear.
bool hostRegisterTimer(const clap_host* h, uint32_t period, clap_id* id) noexcept;
bool hostUnregisterTimer(const clap_host* h, clap_id id) noexcept;

const clap_host_timer_support HOST_TIMERS = {hostRegisterTimer, hostUnregisterTimer};
// In order: rescan, clear and request_flush. They only leave a trace in the record and never call
// back into the plug-in, so a test that wants the requested flush has to perform it itself.
const clap_host_params HOST_PARAMS = {
    [](const clap_host* h, clap_param_rescan_flags flags) noexcept {
        ++hostOf(h).rescans;
        hostOf(h).lastRescanFlags = flags;
    },
    [](const clap_host* h, clap_id, clap_param_clear_flags) noexcept { ++hostOf(h).clears; },
    [](const clap_host* h) noexcept { ++hostOf(h).flushRequests; },
};
const clap_host_log HOST_LOG = {
    [](const clap_host* h, clap_log_severity, const char* msg) noexcept {
        // The callback is noexcept, so an exception leaving it would end the process. When memory
        // runs out, as it can inside an AllocFailScope, the message is dropped instead.
        try {
            hostOf(h).logs.emplace_back(msg ? msg : "");
        } catch (...) {
        }
    },
};
const clap_host_thread_check HOST_THREADS = {
    [](const clap_host*) noexcept { return true; }, // one test thread plays both roles
    [](const clap_host*) noexcept { return true; },
};
const clap_host_state HOST_STATE = {[](const clap_host* h) noexcept { ++hostOf(h).markDirty; }};
// First the error callback, then the loaded one. Errors turn a null key or message into an empty
// string, while loads record null as "(null)" so that a test can tell it from an empty string.
const clap_host_preset_load HOST_PRESET_LOAD = {
    [](const clap_host* h, uint32_t, const char*, const char* key, int32_t, const char* msg) noexcept {
        try {
            hostOf(h).presetErrors.emplace_back(std::string(key ? key : "") + ": " + (msg ? msg : ""));
        } catch (...) {
        }
    },
    [](const clap_host* h, uint32_t kind, const char* location, const char* key) noexcept {
        try {
            hostOf(h).presetLoads.push_back({kind, location ? location : "(null)", key ? key : "(null)"});
        } catch (...) {
        }
    },
};
// A resize request is recorded and granted, but set_size is not called from here; a test that
// wants the new size applied does that itself. Show and hide requests are granted without a trace,
// and changed resize hints and the closed notice are ignored.
const clap_host_gui HOST_GUI = {
    [](const clap_host*) noexcept {},
    [](const clap_host* h, uint32_t w, uint32_t hh) noexcept {
        try {
            hostOf(h).resizeRequests.emplace_back(w, hh);
        } catch (...) {
        }
        return true;
    },
    [](const clap_host*) noexcept { return true; },
    [](const clap_host*) noexcept { return true; },
    [](const clap_host*, bool) noexcept {},
};

bool hostRegisterTimer(const clap_host* h, uint32_t period, clap_id* id) noexcept {
    TestHost& t = hostOf(h);
    // A refusal writes neither the id nor the call history, so a refused registration does not
    // appear in timerCalls.
    if (t.refuseTimers || !id) return false;
    *id = t.nextTimerId++;
    try {
        // timerCalls is the history of both kinds of call, while timers holds just the live ones,
        // which fireTimers walks. Ids come from a counter that is not wound back, so an
        // unregistered id is not handed out again.
        t.timerCalls.push_back({true, period, *id});
        t.timers[*id] = period;
    } catch (...) {
    }
    return true;
}

bool hostUnregisterTimer(const clap_host* h, clap_id id) noexcept {
    TestHost& t = hostOf(h);
    try {
        // The call is logged before the id is looked up, so attempts on unknown ids show up too.
        t.timerCalls.push_back({false, 0, id});
    } catch (...) {
    }
    // erase returns how many entries went: 1 for a live timer, 0 for an unknown id or a second
    // attempt, which gives false.
    return t.timers.erase(id) == 1;
}

} // namespace

TestHost::TestHost() {
    // The strings and function pointers are fixed, and the three request callbacks at the end just
    // count. In particular, request_callback does not lead to an on_main_thread call by itself.
    host_.clap_version = CLAP_VERSION;
    host_.host_data = this;
    host_.name = "q729 test host";
    host_.vendor = "brenlow";
    host_.url = "";
    host_.version = "1.0";
    host_.get_extension = getExtension;
    host_.request_restart = [](const clap_host* h) noexcept { ++hostOf(h).restartRequests; };
    host_.request_process = [](const clap_host* h) noexcept { ++hostOf(h).processRequests; };
    host_.request_callback = [](const clap_host* h) noexcept { ++hostOf(h).callbackRequests; };
}

const void* TestHost::getExtension(const clap_host* h, const char* id) noexcept {
    // Guards the two pointers used below. A null host or id is not logged as a query.
    if (!h || !id) return nullptr;
    TestHost& t = of(h);
    try {
        // Logged before the withheld check, so a test also sees requests for extensions the host
        // pretends not to have. If logging runs out of memory, the answer is null, as for an
        // unsupported extension.
        t.queries.emplace_back(id);
        if (t.withheld_.count(id)) return nullptr;
    } catch (...) {
        return nullptr;
    }
    // Static, so the table is built once and lookups allocate nothing. An extension the test host
    // is to offer needs an entry here.
    static const struct {
        const char* id;
        const void* table;
    } TABLES[] = {
        {CLAP_EXT_TIMER_SUPPORT, &HOST_TIMERS}, {CLAP_EXT_PARAMS, &HOST_PARAMS}, {CLAP_EXT_LOG, &HOST_LOG},
        {CLAP_EXT_THREAD_CHECK, &HOST_THREADS}, {CLAP_EXT_STATE, &HOST_STATE},   {CLAP_EXT_GUI, &HOST_GUI},
        {CLAP_EXT_PRESET_LOAD, &HOST_PRESET_LOAD},
    };
    // Ids are compared by content because the module has its own copies of these strings at other
    // addresses.
    for (const auto& e : TABLES)
        if (std::strcmp(id, e.id) == 0) return e.table;
    return nullptr;
}

// Fires by hand with no clock involved: periods are ignored and each timer live at the start gets
// one call, in ascending id order. Does nothing when the plug-in has no timer support.
void TestHost::fireTimers(const clap_plugin* plugin) const {
    auto* ts = static_cast<const clap_plugin_timer_support*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    if (!ts) return;
    // A timer registered during this pass is not in the copy and waits for the next pass.
    const std::map<clap_id, uint32_t> live = timers; // on_timer may unregister
    for (const auto& [id, period] : live) ts->on_timer(plugin, id);
}

// Sums the recorded host calls other than extension lookups, so 0 means none of them happened.
// Callbacks that leave no trace, such as the thread checks or the show and hide requests, are not
// covered, and neither are refused timer registrations.
int TestHost::callsBesidesQueries() const noexcept {
    return int(timerCalls.size()) + flushRequests + rescans + clears + markDirty + restartRequests +
           processRequests + callbackRequests + int(logs.size()) + int(resizeRequests.size()) +
           int(presetLoads.size()) + int(presetErrors.size());
}

// ---- Event lists ---------------------------------------------------------------------------

InputEvents::InputEvents() {
    // The C callbacks get back to this object through ctx, so the list is valid only while the
    // object lives at this address.
    list_.ctx = this;
    list_.size = [](const clap_input_events* l) noexcept {
        return static_cast<const InputEvents*>(l->ctx)->size();
    };
    list_.get = [](const clap_input_events* l, uint32_t i) noexcept -> const clap_event_header* {
        auto* self = static_cast<const InputEvents*>(l->ctx);
        // An index past the end yields null instead of reading outside the vector.
        if (i >= self->events_.size()) return nullptr;
        return reinterpret_cast<const clap_event_header*>(self->events_[i].get());
    };
}

// Builds a plain automation event. The value -1 for note, port, channel and key is CLAP's
// wildcard, so the change is not aimed at a single voice. Events keep the order in which they are
// added, and CLAP expects ascending times, so add them that way.
void InputEvents::addParam(clap_id id, double value, uint32_t time) {
    clap_event_param_value ev{};
    ev.header = {sizeof ev, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    ev.param_id = id;
    ev.cookie = nullptr;
    ev.note_id = -1;
    ev.port_index = -1;
    ev.channel = -1;
    ev.key = -1;
    ev.value = value;
    addRaw(&ev.header);
}

void InputEvents::addRaw(const clap_event_header* ev) {
    // Rounds the byte size up to whole 8-byte words: 16 bytes give 2 words, 20 bytes give (20 + 7)
    // / 8 = 3.
    const size_t words = (ev->size + 7) / 8;
    // Storage made of uint64_t gives the copy the alignment that event structs with doubles and
    // pointers need. At least two words, 16 bytes, are kept so a whole header can be read even if
    // an event claims a smaller size; bytes not copied stay zero.
    auto block = std::make_unique<uint64_t[]>(std::max<size_t>(words, 2));
    // Copies as many bytes as the header states, so ev must point at a block at least that long.
    // The caller keeps its own event and may discard it afterwards.
    std::memcpy(block.get(), ev, ev->size);
    events_.push_back(std::move(block));
}

OutputEvents::OutputEvents(size_t capacity) {
    // All storage is taken here, so pushing events while allocations are being counted adds
    // nothing to the count.
    events_.reserve(capacity);
    list_.ctx = this;
    list_.try_push = [](const clap_output_events* l, const clap_event_header* h) noexcept {
        auto* self = static_cast<OutputEvents*>(l->ctx);
        // A full list refuses the event, as a host with a bounded queue would; the refuse switch
        // lets a test provoke the same answer at any fill level.
        if (self->refuse || !h || self->events_.size() == self->events_.capacity()) return false;
        OutEvent e{};
        e.size = h->size;
        e.time = h->time;
        e.space = h->space_id;
        e.type = h->type;
        e.flags = h->flags;
        // Defaults for events that carry no parameter or value. NaN compares unequal to every
        // number, so a missing value cannot pass for a real 0.
        e.param = CLAP_INVALID_ID;
        e.value = std::numeric_limits<double>::quiet_NaN();
        // The type alone does not make the cast valid: the event must belong to the core space and
        // be long enough to hold the struct. Otherwise just the header fields are kept.
        if (h->space_id == CLAP_CORE_EVENT_SPACE_ID && h->type == CLAP_EVENT_PARAM_VALUE &&
            h->size >= sizeof(clap_event_param_value)) {
            auto* v = reinterpret_cast<const clap_event_param_value*>(h);
            e.param = v->param_id;
            e.value = v->value;
            e.noteId = v->note_id;
            e.port = v->port_index;
            e.channel = v->channel;
            e.key = v->key;
            e.cookie = v->cookie;
        } else if (h->space_id == CLAP_CORE_EVENT_SPACE_ID &&
                   (h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || h->type == CLAP_EVENT_PARAM_GESTURE_END) &&
                   h->size >= sizeof(clap_event_param_gesture)) {
            e.param = reinterpret_cast<const clap_event_param_gesture*>(h)->param_id;
        }
        self->events_.push_back(e); // within the reserved capacity: no allocation
        return true;
    };
}

// Joins the events in arrival order with ", "; an empty list gives an empty string. %g drops
// trailing zeros, so 0.5 on parameter 3 reads "value 3=0.5". Event types not handled here show
// only their number.
std::string OutputEvents::describe() const {
    std::string s;
    char buf[96];
    for (const OutEvent& e : events_) {
        if (!s.empty()) s += ", ";
        if (e.type == CLAP_EVENT_PARAM_VALUE)
            std::snprintf(buf, sizeof buf, "value %u=%g", e.param, e.value);
        else if (e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
            std::snprintf(buf, sizeof buf, "begin %u", e.param);
        else if (e.type == CLAP_EVENT_PARAM_GESTURE_END)
            std::snprintf(buf, sizeof buf, "end %u", e.param);
        else
            std::snprintf(buf, sizeof buf, "type %u", unsigned(e.type));
        s += buf;
    }
    return s;
}

// ---- Streams -------------------------------------------------------------------------------

MemOStream::MemOStream(StreamFaults f) : faults(f) {
    s_.ctx = this;
    s_.write = [](const clap_ostream* st, const void* buf, uint64_t size) noexcept -> int64_t {
        auto* self = static_cast<MemOStream*>(st->ctx);
        // Calls are numbered from 0 and the failing one is counted too, so failAtCall 0 fails the
        // first write and a retry after it goes through as call 1.
        const int call = self->calls++;
        if (call == self->faults.failAtCall) return self->faults.failResult;
        // Accepts at most maxChunk bytes and reports how many, which makes the plug-in loop over
        // partial writes: 10 bytes with maxChunk 3 take four calls of 3, 3, 3 and 1.
        const uint64_t n = std::min(size, self->faults.maxChunk);
        try {
            self->data.append(static_cast<const char*>(buf), n);
        } catch (...) {
            // A negative result is the stream's error code, used here when data cannot grow.
            return -1;
        }
        return int64_t(n);
    };
}

MemIStream::MemIStream(std::string text, StreamFaults f) : data(std::move(text)), faults(f) {
    s_.ctx = this;
    s_.read = [](const clap_istream* st, void* buf, uint64_t size) noexcept -> int64_t {
        auto* self = static_cast<MemIStream*>(st->ctx);
        const int call = self->calls++;
        if (call == self->faults.failAtCall) return self->faults.failResult;
        // The smallest of the request, the chunk limit and what is left, so pos never passes the
        // end. Ten bytes with maxChunk 4 arrive as 4, 4, 2 and then 0, which is CLAP's end of
        // stream.
        const uint64_t n = std::min({size, self->faults.maxChunk, uint64_t(self->data.size() - self->pos)});
        std::memcpy(buf, self->data.data() + self->pos, n);
        self->pos += n;
        return int64_t(n);
    };
}

// ---- Audio buffers -------------------------------------------------------------------------

Audio::Audio(std::vector<PortShape> inputs, std::vector<PortShape> outputs, uint32_t maxFrames) : max_(maxFrames) {
    // Ports and their clap_audio_buffer records are parallel vectors: index k in one belongs to
    // index k in the other. Both are sized before build() stores pointers into the ports.
    in_.resize(inputs.size());
    out_.resize(outputs.size());
    inBufs_.resize(inputs.size());
    outBufs_.resize(outputs.size());
    for (size_t k = 0; k < inputs.size(); ++k) {
        in_[k].shape = inputs[k];
        build(in_[k], inBufs_[k], maxFrames);
    }
    for (size_t k = 0; k < outputs.size(); ++k) {
        out_[k].shape = outputs[k];
        build(out_[k], outBufs_[k], maxFrames);
    }
}

// Allocates zeroed samples for one port and points the CLAP buffer at them. Two 32-bit channels of
// 512 frames become two float vectors of 512 and two pointers in fp. A width other than 32 or 64
// leaves both data pointers null while the channel count stays set.
void Audio::build(Port& port, clap_audio_buffer& buf, uint32_t frames) {
    const uint32_t n = port.shape.channels;
    buf = {};
    buf.channel_count = n;
    if (port.shape.bits == 32) {
        port.f.assign(n, std::vector<float>(frames, 0.0f));
        // By reference, because the pointers must lead to the stored vectors and not to copies.
        // They stay good only as long as these vectors are not resized.
        for (auto& c : port.f) port.fp.push_back(c.data());
        buf.data32 = port.fp.data();
    } else if (port.shape.bits == 64) {
        port.d.assign(n, std::vector<double>(frames, 0.0));
        for (auto& c : port.d) port.dp.push_back(c.data());
        buf.data64 = port.dp.data();
    }
}

// at() throws std::out_of_range for a bad port, channel or frame. A port of neither width has no
// samples, so reading it throws as well, while setIn ignores a write to it.
double Audio::in(uint32_t port, uint32_t ch, uint32_t i) const {
    const Port& p = in_.at(port);
    return p.shape.bits == 32 ? double(p.f.at(ch).at(i)) : p.d.at(ch).at(i);
}

void Audio::setIn(uint32_t port, uint32_t ch, uint32_t i, double v) {
    Port& p = in_.at(port);
    // Narrowed to float, so a value such as 0.1 does not read back as exactly the same double.
    if (p.shape.bits == 32) p.f.at(ch).at(i) = float(v);
    else if (p.shape.bits == 64) p.d.at(ch).at(i) = v;
}

double Audio::out(uint32_t port, uint32_t ch, uint32_t i) const {
    const Port& p = out_.at(port);
    return p.shape.bits == 32 ? double(p.f.at(ch).at(i)) : p.d.at(ch).at(i);
}

void Audio::setOut(uint32_t port, uint32_t ch, uint32_t i, double v) {
    Port& p = out_.at(port);
    if (p.shape.bits == 32) p.f.at(ch).at(i) = float(v);
    else if (p.shape.bits == 64) p.d.at(ch).at(i) = v;
}

void Audio::fillIn(double v) {
    // A port has samples in f or in d but not both, so one of the two inner loops finds nothing to
    // do.
    for (auto& p : in_) {
        for (auto& c : p.f) std::fill(c.begin(), c.end(), float(v));
        for (auto& c : p.d) std::fill(c.begin(), c.end(), v);
    }
}

// Covers the full allocated length, not just the frames of one process call. A marker value
// written here beforehand shows afterwards which samples the plug-in left untouched.
void Audio::fillOut(double v) {
    for (auto& p : out_) {
        for (auto& c : p.f) std::fill(c.begin(), c.end(), float(v));
        for (auto& c : p.d) std::fill(c.begin(), c.end(), v);
    }
}

// ---- Instance ------------------------------------------------------------------------------

Instance::Instance(const Module& mod, TestHost& host, const char* pluginId) {
    const clap_plugin_factory* f = mod.factory();
    const clap_plugin_descriptor* d = mod.descriptor();
    if (!f || !d) throw std::runtime_error("no plug-in factory or descriptor");
    // A null pluginId selects the module's first plug-in.
    plugin_ = f->create_plugin(f, host.host(), pluginId ? pluginId : d->id);
    if (!plugin_) throw std::runtime_error("create_plugin returned null");
    if (!plugin_->init(plugin_)) {
        // CLAP requires destroy even after a failed init, and since the constructor throws,
        // ~Instance will not run to do it.
        plugin_->destroy(plugin_);
        plugin_ = nullptr;
        throw std::runtime_error("plug-in init failed");
    }
}

Instance::~Instance() { destroy(); }

// Winds down in the order CLAP demands: stop processing, deactivate, destroy. The pointer is
// cleared at the end, so an explicit call followed by the destructor destroys the plug-in once.
void Instance::destroy() {
    if (!plugin_) return;
    if (processing_) stop();
    if (active_) deactivate();
    plugin_->destroy(plugin_);
    plugin_ = nullptr;
}

bool Instance::activate(double rate, uint32_t minFrames, uint32_t maxFrames) {
    // Keeps the plug-in's answer, so after a refused activation destroy() does not send a
    // deactivate that has no matching activate.
    active_ = plugin_->activate(plugin_, rate, minFrames, maxFrames);
    return active_;
}

void Instance::deactivate() {
    // Processing has to end before deactivation, so a test may call this directly while still
    // processing.
    if (processing_) stop();
    plugin_->deactivate(plugin_);
    active_ = false;
}

bool Instance::start() {
    processing_ = plugin_->start_processing(plugin_);
    return processing_;
}

void Instance::stop() {
    plugin_->stop_processing(plugin_);
    processing_ = false;
}

void Instance::reset() { plugin_->reset(plugin_); }

clap_process_status Instance::process(Audio& audio, uint32_t frames, const InputEvents* in,
                                      const OutputEvents* out) {
    // The record is rebuilt for each call. Absent ports or event lists are passed as null
    // pointers, so a test can leave out either list.
    clap_process pr{};
    pr.steady_time = steady_;
    pr.frames_count = frames;
    pr.transport = nullptr;
    pr.audio_inputs = audio.inputCount() ? audio.inputs() : nullptr;
    pr.audio_outputs = audio.outputCount() ? audio.outputs() : nullptr;
    pr.audio_inputs_count = audio.inputCount();
    pr.audio_outputs_count = audio.outputCount();
    pr.in_events = in ? in->list() : nullptr;
    pr.out_events = out ? out->list() : nullptr;
    // The clock moves after its old value went into pr: a block of 512 at 1000 is processed as
    // 1000 and the next starts at 1512. It stops at INT64_MAX instead of overflowing, and a
    // negative time, CLAP's sign for no steady time, stays unchanged.
    if (steady_ >= 0) steady_ = steady_ > INT64_MAX - int64_t(frames) ? INT64_MAX : steady_ + int64_t(frames);
    return plugin_->process(plugin_, &pr);
}

// Passes the caller's record on untouched and does not advance the steady clock.
clap_process_status Instance::processRaw(const clap_process& pr) { return plugin_->process(plugin_, &pr); }

double Instance::value(clap_id id) const {
    double v = std::numeric_limits<double>::quiet_NaN();
    const clap_plugin_params* p = params();
    // Returns a fresh NaN on failure and not v, which the plug-in may have written before
    // answering false.
    if (!p || !p->get_value(plugin_, id, &v)) return std::numeric_limits<double>::quiet_NaN();
    return v;
}

// Throws when the state extension is missing or the save fails, so a returned string always comes
// from a save the plug-in reported as successful.
std::string Instance::saveState() const {
    MemOStream os;
    const clap_plugin_state* st = state();
    if (!st || !st->save(plugin_, os.stream())) throw std::runtime_error("state save failed");
    return os.data;
}

// Unlike saveState(), reports a missing extension or a rejected state as false, which lets tests
// expect a refusal.
bool Instance::loadState(const std::string& text) const {
    MemIStream is(text);
    const clap_plugin_state* st = state();
    return st && st->load(plugin_, is.stream());
}

} // namespace th
