// The scriptable CLAP plug-in.
#include "tests/vst3/fake_plugin.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "sdk/clap/ext/ara_plugin_extension.h"
#include "sdk/clap/ext/draft/gain_adjustment_metering.h"

namespace fake {

namespace {


// A parameter's position here is also its index in par_info and its slot in Control::values. The
// ids differ from their positions, and the first has its top bit set, so code that mixes up id and
// index, or stores an id in a signed int, shows up.
constexpr clap_id kIds[3] = {0x80000003u, 5u, 7u};

// The steady clock never jumps with the wall clock, so differences between two readings are true
// intervals; the absolute number means nothing.
uint64_t nowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Turns a parameter id into its slot, for example 5 into 1. Unknown ids give -1, which callers
// must rule out before they index Control::values.
int indexOf(clap_id id) {
    for (int i = 0; i < 3; ++i)
        if (kIds[i] == id) return i;
    return -1;
}

// Held by every main-thread function: counts a call that begins while another thread is
// inside one, which a host must never allow. Calls nested on one thread are one call.
std::atomic<int> threadsInMain{0};
// Scope guard placed at the top of a function. A per-thread depth separates nested calls from
// calls on two threads: g_create calling a helper stays one call, while two threads inside at once
// raise mainOverlaps.
struct MainScope {
    MainScope() {
        // The depth has already been raised here, so the destructor's decrement still balances
        // when a nested scope leaves early.
        if (nesting()++ != 0) return;
        ++control().mainCalls;
        // fetch_add returns the count before this thread entered. The first thread sees 0; a
        // second one arriving meanwhile sees 1 and records an overlap.
        if (threadsInMain.fetch_add(1) != 0) ++control().mainOverlaps;
        // The sleep comes after the thread has been counted in, so a longer mainCallUs widens the
        // window in which an overlap can be caught.
        if (const int us = control().mainCallUs) std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
    ~MainScope() {
        // Only the outermost scope on a thread takes it out of the count, mirroring the early
        // return in the constructor.
        if (--nesting() == 0) threadsInMain.fetch_sub(1);
    }
    static int& nesting() {
        thread_local int n = 0;
        return n;
    }
};

// Null when no host is set or the host does not offer the extension, so every caller tests the
// result before asking about threads.
const clap_host_thread_check_t* threadCheck() {
    return static_cast<const clap_host_thread_check_t*>(hostExtension(CLAP_EXT_THREAD_CHECK));
}

// Shared by par_flush and pl_process. Incoming events are recorded and applied first, then the
// scripted ones go out. The lock is held throughout, including the calls into both event lists, so
// those callbacks must not come back to anything that takes Control::lock.
void applyAndEmit(const clap_input_events_t* in, const clap_output_events_t* out) {
    Control& c = control();
    std::lock_guard<std::mutex> g(c.lock);
    for (uint32_t i = 0; in && i < in->size(in); ++i) {
        const clap_event_header_t* h = in->get(in, i);
        // A MIDI event is copied here and then skipped by the next test, since it is not a
        // parameter value.
        if (h && h->space_id == CLAP_CORE_EVENT_SPACE_ID && h->type == CLAP_EVENT_MIDI)
            c.midiReceived.push_back(*reinterpret_cast<const clap_event_midi_t*>(h));
        // Type numbers have meaning only within their event space, so the space is compared as
        // well as the type.
        if (!h || h->space_id != CLAP_CORE_EVENT_SPACE_ID || h->type != CLAP_EVENT_PARAM_VALUE) continue;
        const auto* v = reinterpret_cast<const clap_event_param_value_t*>(h);
        // Recorded before the id is looked up: an event for an unknown id still appears in
        // received but changes no value.
        c.received.push_back(*v);
        if (const int k = indexOf(v->param_id); k >= 0) c.values[k] = v->value;
    }
    for (const Out& o : c.script) {
        if (!out) break;
        // Entries that are not value changes are sent as gestures with their own type, so the
        // script may hold only parameter values and gesture begins or ends.
        if (o.type == CLAP_EVENT_PARAM_VALUE) {
            clap_event_param_value_t ev{};
            // The header carries the full struct size, and time 0 places the event on the first
            // frame of the block.
            ev.header = {sizeof(ev), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            ev.param_id = o.param;
            // In CLAP, -1 is the wildcard: the change addresses the whole parameter and not one
            // note, port, channel or key.
            ev.note_id = -1; ev.port_index = -1; ev.channel = -1; ev.key = -1;
            ev.value = o.value;
            // The sent value is not stored in Control::values, so par_value keeps returning the
            // old number after a scripted change.
            out->try_push(out, &ev.header);
        } else {
            clap_event_param_gesture_t ev{};
            ev.header = {sizeof(ev), 0, CLAP_CORE_EVENT_SPACE_ID, o.type, 0};
            ev.param_id = o.param;
            out->try_push(out, &ev.header);
        }
    }
    // Each script entry gets one pass: the next flush or process call starts with an empty script.
    c.script.clear();
}

// ---- params ----
uint32_t par_count(const clap_plugin_t*) { return 3; }
// The three parameters cover different shapes: a continuous range, a stepped list and a hidden
// read-only constant. An index past the end returns false and leaves info untouched.
bool par_info(const clap_plugin_t*, uint32_t index, clap_param_info_t* info) {
    if (index >= 3) return false;
    std::memset(info, 0, sizeof(*info));
    info->id = kIds[index];
    if (index == 0) {
        std::snprintf(info->name, sizeof(info->name), "Gain");
        // This module path has a leading slash and the next parameter's has none, so a host that
        // splits paths meets both spellings.
        std::snprintf(info->module, sizeof(info->module), "/Amp/Stage");
        info->flags = CLAP_PARAM_IS_AUTOMATABLE;
        info->min_value = -12; info->max_value = 12; info->default_value = 0;
    } else if (index == 1) {
        std::snprintf(info->name, sizeof(info->name), "Mode");
        std::snprintf(info->module, sizeof(info->module), "Amp");
        // Stepped over 0 to 2 gives three choices: 0, 1 and 2.
        info->flags = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
        info->min_value = 0; info->max_value = 2; info->default_value = 0;
    } else {
        std::snprintf(info->name, sizeof(info->name), "Flat");
        info->flags = CLAP_PARAM_IS_HIDDEN | CLAP_PARAM_IS_READONLY;
        // Minimum equals maximum, so the range is 0 wide. Normalising with (value - min) / (max -
        // min) would divide by zero unless the host handles this case.
        info->min_value = 1; info->max_value = 1; info->default_value = 1;
    }
    return true;
}
bool par_value(const clap_plugin_t*, clap_id id, double* out) {
    MainScope m;
    const int k = indexOf(id);
    if (k < 0) return false;
    std::lock_guard<std::mutex> g(control().lock); // process writes them on the audio thread
    *out = control().values[k];
    return true;
}
// Writes two decimals, so text rounds the value: 1.239 becomes "v=1.24", which par_t2v reads back
// as 1.24.
bool par_v2t(const clap_plugin_t*, clap_id id, double v, char* buf, uint32_t cap) {
    MainScope m;
    if (indexOf(id) < 0 || id == 7) return false; // "Flat" has no text: the adapter falls back
    std::snprintf(buf, cap, "v=%.2f", v);
    return true;
}
// Takes only text that starts with "v=" and parses what follows those two characters, so "v=0.50"
// gives 0.5. Plain "0.50" is refused and leaves the output untouched.
bool par_t2v(const clap_plugin_t*, clap_id id, const char* text, double* out) {
    MainScope m;
    if (indexOf(id) < 0 || std::strncmp(text, "v=", 2) != 0) return false;
    *out = std::atof(text + 2);
    return true;
}
// Has no MainScope because CLAP calls flush on the audio thread while the plug-in is active, and
// that would count as a false overlap.
void par_flush(const clap_plugin_t*, const clap_input_events_t* in, const clap_output_events_t* out) {
    ++control().flushes;
    applyAndEmit(in, out);
}
const clap_plugin_params_t PARAMS = {par_count, par_info, par_value, par_v2t, par_t2v, par_flush};

// ---- state ----
bool st_save(const clap_plugin_t*, const clap_ostream_t* s) {
    MainScope m;
    std::string text;
    {
        // The text is copied under the lock and written after it is released, so a slow or
        // re-entrant stream cannot hold up other threads.
        std::lock_guard<std::mutex> g(control().lock);
        text = control().state;
    }
    size_t done = 0;
    // A stream may accept fewer bytes than offered. If it takes 4 of the 10 in "fake-state", the
    // next turn offers 6 from offset 4. A return of 0 counts as failure, otherwise the loop could
    // spin forever.
    while (done < text.size()) {
        const int64_t n = s->write(s, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
// The whole stream is read before anything is stored, so a read error or a rejected text leaves
// the old state and values in place.
bool st_load(const clap_plugin_t*, const clap_istream_t* s) {
    MainScope m;
    Control& c = control();
    if (const auto* tc = threadCheck()) {
        c.loadSawMain = tc->is_main_thread(c.host);
        c.loadSawAudio = tc->is_audio_thread(c.host);
    }
    std::string text;
    char buf[7]; // small reads: the adapter's stream must cope with partial transfers
    for (;;) {
        // A positive count is data, 0 is the end and a negative number is an error. A 10-byte
        // state arrives as 7, then 3, then 0.
        const int64_t n = s->read(s, buf, sizeof(buf));
        if (n < 0) return false;
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    if (text == "reject") return false;
    {
        std::lock_guard<std::mutex> g(c.lock);
        c.state = text;
        c.values[0] = 6.0; // loading moves a value, so the controller must resynchronise
    }
    // Runs after the lock is released: a host may answer rescan by calling par_value at once on
    // this thread, and that takes the same non-recursive mutex.
    if (c.rescanDuringLoad)
        if (const auto* hp = static_cast<const clap_host_params_t*>(hostExtension(CLAP_EXT_PARAMS)))
            hp->rescan(c.host, c.rescanDuringLoad);
    return true;
}
const clap_plugin_state_t STATE = {st_save, st_load};

// ---- audio ports ----
uint32_t ap_count(const clap_plugin_t*, bool) { return 1; }
bool ap_get(const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info) {
    if (index != 0) return false;
    std::memset(info, 0, sizeof(*info));
    std::snprintf(info->name, sizeof(info->name), "%s", isInput ? "In" : "Out");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    // No in-place pair is declared, yet pl_process also copes with a host that passes the same
    // buffer for input and output.
    info->in_place_pair = CLAP_INVALID_ID;
    return true;
}
const clap_plugin_audio_ports_t PORTS = {ap_count, ap_get};

// One note input and no note output; the ports are offered only while midiInput is set, see
// pl_ext.
uint32_t np_count(const clap_plugin_t*, bool isInput) { return isInput ? 1 : 0; }
bool np_get(const clap_plugin_t*, uint32_t index, bool isInput, clap_note_port_info_t* info) {
    if (index != 0 || !isInput) return false;
    std::memset(info, 0, sizeof(*info));
    info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI;
    info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
    std::snprintf(info->name, sizeof(info->name), "Notes");
    return true;
}
const clap_plugin_note_ports_t NOTE_PORTS = {np_count, np_get};

uint32_t lat_get(const clap_plugin_t*) {
    MainScope m;
    return control().latency;
}
const clap_plugin_latency_t LATENCY = {lat_get};

void on_timer(const clap_plugin_t*, clap_id) {
    MainScope m;
    Control& c = control();
    // One reading serves both the list and lastTimerMs, so the two agree. It is taken after
    // MainScope, and so after any mainCallUs delay.
    const uint64_t t = nowMs();
    {
        std::lock_guard<std::mutex> g(c.lock);
        c.timerTimesMs.push_back(t);
    }
    c.lastTimerMs = t;
    ++c.timerFires;
}
const clap_plugin_timer_support_t TIMER = {on_timer};

// ---- gui: records every call; keeps a 2:1 aspect ----
void guiNote(std::string call) {
    Control& c = control();
    std::lock_guard<std::mutex> g(c.lock);
    c.guiCalls.push_back(std::move(call));
}
// Accepts only embedded windows of the one API that guiX11 selects. The null test must come before
// strcmp.
bool g_supported(const clap_plugin_t*, const char* api, bool floating) {
    return api && !floating && !std::strcmp(api, control().guiX11 ? CLAP_WINDOW_API_X11 : CLAP_WINDOW_API_WIN32);
}
bool g_preferred(const clap_plugin_t*, const char** api, bool* floating) {
    *api = control().guiX11 ? CLAP_WINDOW_API_X11 : CLAP_WINDOW_API_WIN32;
    *floating = false;
    return true;
}
// Logged before the decision, so a refused request also appears in guiCalls, for example "create
// x11 floating".
bool g_create(const clap_plugin_t* p, const char* api, bool floating) {
    MainScope m;
    guiNote(std::string("create ") + (api ? api : "null") + (floating ? " floating" : ""));
    return g_supported(p, api, floating);
}
void g_destroy(const clap_plugin_t*) {
    MainScope m; guiNote("destroy"); }
// Notes the scale but returns false, telling the host it was not applied. std::to_string prints
// six decimals: 1.5 is logged as "set_scale 1.500000".
bool g_set_scale(const clap_plugin_t*, double scale) {
    MainScope m;
    guiNote("set_scale " + std::to_string(scale));
    return false;
}
bool g_get_size(const clap_plugin_t*, uint32_t* w, uint32_t* h) {
    MainScope m;
    *w = control().guiWidth;
    *h = control().guiHeight;
    return true;
}
bool g_can_resize(const clap_plugin_t*) { return control().guiCanResize; }
bool g_hints(const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; }
// Width decides and the proposed height is overwritten: 500x100 becomes 500x250, and an odd width
// rounds down, 401 giving 200. With resizing off both numbers stay as they were.
bool g_adjust(const clap_plugin_t*, uint32_t* w, uint32_t* h) {
    MainScope m;
    if (!control().guiCanResize) return false;
    *h = *w / 2;
    return true;
}
// Stores the size exactly as given, without applying the aspect, so the log shows whether the host
// went through g_adjust first. g_get_size then reports these numbers.
bool g_set_size(const clap_plugin_t*, uint32_t w, uint32_t h) {
    MainScope m;
    guiNote("set_size " + std::to_string(w) + "x" + std::to_string(h));
    control().guiWidth = w;
    control().guiHeight = h;
    return true;
}
bool g_set_parent(const clap_plugin_t*, const clap_window_t* win) {
    MainScope m;
    guiNote("set_parent " + std::to_string(win ? win->x11 : 0));
    return true;
}
bool g_set_transient(const clap_plugin_t*, const clap_window_t*) { return false; }
void g_suggest_title(const clap_plugin_t*, const char*) {}
bool g_show(const clap_plugin_t*) {
    MainScope m;
    guiNote("show");
    return true;
}
bool g_hide(const clap_plugin_t*) {
    MainScope m;
    guiNote("hide");
    return true;
}
const clap_plugin_gui_t GUI = {g_supported, g_preferred, g_create,   g_destroy,    g_set_scale,
                               g_get_size,  g_can_resize, g_hints,   g_adjust,     g_set_size,
                               g_set_parent, g_set_transient, g_suggest_title, g_show, g_hide};
// ---- host extras ----
bool cm_populate(const clap_plugin_t*, const clap_context_menu_target_t*, const clap_context_menu_builder_t*) {
    return true;
}
bool cm_perform(const clap_plugin_t*, const clap_context_menu_target_t*, clap_id) { return true; }
const clap_plugin_context_menu_t CONTEXT_MENU = {cm_populate, cm_perform};

// The old track data is cleared before the host is asked, so a failed query cannot leave an
// earlier track looking current. trackGot is true only if the extension exists and its get
// succeeded.
void ti_changed(const clap_plugin_t*) {
    Control& c = control();
    ++c.trackChanges;
    c.track = {};
    const auto* ti = static_cast<const clap_host_track_info_t*>(hostExtension(CLAP_EXT_TRACK_INFO));
    c.trackGot = ti && ti->get(c.host, &c.track);
}
const clap_plugin_track_info_t TRACK_INFO = {ti_changed};

const void* ara_factory(const clap_plugin_t*) { return &araFactoryToken; }
// Keeps the arguments for inspection and returns a different token from ara_factory, so a mix-up
// of the two pointers is visible.
const void* ara_bind(const clap_plugin_t*, void* controller, int32_t known, int32_t assigned) {
    Control& c = control();
    c.araController = controller;
    c.araKnown = known;
    c.araAssigned = assigned;
    return &araInstanceToken;
}
const clap_ara_plugin_extension_t ARA_EXT = {ara_factory, ara_bind};

double gain_get(const clap_plugin_t*) {
    Control& c = control();
    ++c.gainReads;
    // Sticky: one read off the audio thread keeps the flag set until reset, however many correct
    // reads follow.
    if (const auto* tc = threadCheck(); tc && !tc->is_audio_thread(c.host)) c.gainReadOffAudio = true;
    return c.gainDb;
}
const clap_plugin_gain_adjustment_metering_t GAIN_METER = {gain_get};

// Every attempt is logged, including failing ones, and the host then hears exactly one of on_error
// or loaded if it has the extension. Null strings are logged as "(null)" but passed on to the host
// unchanged.
bool preset_from_location(const clap_plugin_t*, uint32_t kind, const char* location, const char* key) {
    MainScope m;
    Control& c = control();
    {
        // The inner block drops the lock before the host is called, so its callback may use
        // Control freely.
        std::lock_guard<std::mutex> g(c.lock);
        c.presetLoads.push_back({kind, location ? location : "(null)", key ? key : "(null)"});
    }
    const auto* host = static_cast<const clap_host_preset_load_t*>(hostExtension(CLAP_EXT_PRESET_LOAD));
    if (c.presetLoadFails) {
        if (host) host->on_error(c.host, kind, location, key, 2, "no such preset");
        return false;
    }
    if (host) host->loaded(c.host, kind, location, key);
    return true;
}
const clap_plugin_preset_load_t PRESET_LOAD = {preset_from_location};

// ---- preset discovery ----
const clap_preset_discovery_provider_descriptor_t PROVIDER_DESC = {CLAP_VERSION, "test.fake.presets", "Fake Presets",
                                                                   "test"};

// begin_preset opens the entry that the later calls describe, so it comes first; if the receiver
// refuses, nothing more is sent for this preset. Empty names and keys are passed as null.
void report(const clap_preset_discovery_metadata_receiver_t* r, const FakePreset& p) {
    if (!r->begin_preset(r, p.name.empty() ? nullptr : p.name.c_str(), p.key.empty() ? nullptr : p.key.c_str()))
        return;
    if (!p.pluginId.empty()) {
        const clap_universal_plugin_id_t id = {"clap", p.pluginId.c_str()};
        r->add_plugin_id(r, &id);
    }
    // Flags that are not set are inherited from the preset's location, which differs from setting
    // them to 0.
    if (p.setsFlags) r->set_flags(r, p.flags);
    r->add_creator(r, "Tester");
}

bool prov_init(const clap_preset_discovery_provider_t* provider) {
    const auto* indexer = static_cast<const clap_preset_discovery_indexer_t*>(provider->provider_data);
    Control& c = control();
    std::vector<FakeLocation> locations;
    std::vector<std::string> extensions;
    {
        // Copies are taken so the indexer can be called without the lock. They also own the
        // strings behind the c_str pointers, which stay valid only until this function returns.
        std::lock_guard<std::mutex> g(c.lock);
        locations = c.presetLocations;
        extensions = c.presetExtensions;
    }
    for (const std::string& ext : extensions) {
        const clap_preset_discovery_filetype_t type = {"Fake preset", nullptr, ext.c_str()};
        indexer->declare_filetype(indexer, &type);
    }
    for (const FakeLocation& l : locations) {
        // Only file locations have a path; for presets inside the plug-in CLAP wants null here.
        const clap_preset_discovery_location_t loc = {
            l.flags, l.name.c_str(), l.kind, l.kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE ? l.path.c_str() : nullptr};
        indexer->declare_location(indexer, &loc);
    }
    return true;
}
void prov_destroy(const clap_preset_discovery_provider_t* provider) {
    --control().providersAlive;
    delete provider;
}
// Presets come from Control for the plug-in kind and from a text file otherwise, each passed to
// report.
bool prov_metadata(const clap_preset_discovery_provider_t*, uint32_t kind, const char* location,
                   const clap_preset_discovery_metadata_receiver_t* r) {
    Control& c = control();
    ++c.metadataCalls;
    // This delay and the wait on holdMetadata let a test catch a scan in progress. Neither holds
    // the lock, and reset also ends the wait by clearing holdMetadata.
    if (c.metadataDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(c.metadataDelayMs));
    while (c.holdMetadata) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The location argument is not used for this kind: presets of all plug-in locations are
    // reported.
    if (kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) {
        std::vector<FakeLocation> locations;
        {
            std::lock_guard<std::mutex> g(c.lock);
            locations = c.presetLocations;
        }
        for (const FakeLocation& l : locations)
            if (l.kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN)
                for (const FakePreset& p : l.presets) report(r, p);
        return true;
    }
    std::ifstream in(location ? location : "");
    if (!in) return false;
    std::string line;
    // Each line is name|key|pluginId, with the last two optional. A line holding just "Lead" gives
    // a name and leaves the rest empty.
    while (std::getline(in, line)) {
        // Fails part-way on purpose: presets on earlier lines have already been reported.
        if (line == "!fail") return false;
        FakePreset p;
        const size_t a = line.find('|');
        p.name = line.substr(0, a);
        if (a != std::string::npos) {
            const size_t b = line.find('|', a + 1);
            // For "Lead|k1|test.fake" the bars are at 4 and 7, so the key is 7 - 4 - 1 = 2
            // characters from position 5, "k1", and the id starts at 8.
            p.key = line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
            if (b != std::string::npos) p.pluginId = line.substr(b + 1);
        }
        report(r, p);
    }
    return true;
}
const void* prov_ext(const clap_preset_discovery_provider_t*, const char*) { return nullptr; }

uint32_t pdf_count(const clap_preset_discovery_factory_t*) { return 1; }
const clap_preset_discovery_provider_descriptor_t* pdf_desc(const clap_preset_discovery_factory_t*, uint32_t i) {
    return i == 0 ? &PROVIDER_DESC : nullptr;
}
const clap_preset_discovery_provider_t* pdf_create(const clap_preset_discovery_factory_t*,
                                                   const clap_preset_discovery_indexer_t* indexer, const char* id) {
    if (!id || std::strcmp(id, PROVIDER_DESC.id) != 0) return nullptr;
    // Balanced by prov_destroy, so a count above zero after a scan means a provider was not
    // released.
    ++control().providersAlive;
    // provider_data is a non-const pointer, hence the cast; prov_init turns it back into the const
    // indexer.
    return new clap_preset_discovery_provider_t{&PROVIDER_DESC, const_cast<clap_preset_discovery_indexer_t*>(indexer),
                                                prov_init, prov_destroy, prov_metadata, prov_ext};
}

// ---- plug-in ----
bool pl_init(const clap_plugin_t*) {
    Control& c = control();
    // Fails before the timer is registered, so a failed init leaves no timer behind with the host.
    if (c.failInit) return false;
    if (c.timerPeriod)
        if (const auto* ts = static_cast<const clap_host_timer_support_t*>(hostExtension(CLAP_EXT_TIMER_SUPPORT)))
            ts->register_timer(c.host, c.timerPeriod, &c.timerId);
    return true;
}
// Control outlives the plug-in, so the host pointer is cleared here; hostExtension then returns
// null instead of using a host that may be gone.
void pl_destroy(const clap_plugin_t* p) {
    control().host = nullptr;
    delete p;
}
// The arguments are recorded even when failActivate makes the call fail.
bool pl_activate(const clap_plugin_t*, double rate, uint32_t minFrames, uint32_t maxFrames) {
    MainScope m;
    Control& c = control();
    c.activateRate = rate;
    c.activateMin = minFrames;
    c.activateMax = maxFrames;
    return !c.failActivate;
}
void pl_deactivate(const clap_plugin_t*) { MainScope m; }
bool pl_start(const clap_plugin_t*) { return true; }
void pl_stop(const clap_plugin_t*) {}
void pl_reset(const clap_plugin_t*) {}
clap_process_status pl_process(const clap_plugin_t*, const clap_process_t* p) {
    Control& c = control();
    ++c.processes;
    if (const auto* tc = threadCheck()) c.processSawAudio = tc->is_audio_thread(c.host);
    {
        // This block must end before applyAndEmit, which takes the same mutex; locking it twice on
        // one thread would deadlock.
        std::lock_guard<std::mutex> g(c.lock);
        c.steadyTimes.push_back(p->steady_time);
    }
    applyAndEmit(p->in_events, p->out_events);
    // Passes audio through for buses present on both sides, relying on input and output having
    // equal channel counts, as ap_get declares. Equal pointers mean in-place processing and need
    // no copy. For 512 frames each channel copies 2048 bytes.
    for (uint32_t b = 0; b < p->audio_outputs_count && b < p->audio_inputs_count; ++b)
        for (uint32_t ch = 0; ch < p->audio_outputs[b].channel_count; ++ch)
            if (p->audio_outputs[b].data32[ch] != p->audio_inputs[b].data32[ch])
                std::memcpy(p->audio_outputs[b].data32[ch], p->audio_inputs[b].data32[ch], p->frames_count * sizeof(float));
    return CLAP_PROCESS_CONTINUE;
}
// The first five extensions are always offered; the others depend on switches in Control at the
// moment of the query, so a test must set them before the host asks.
const void* pl_ext(const clap_plugin_t*, const char* id) {
    if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &PARAMS;
    if (!std::strcmp(id, CLAP_EXT_STATE)) return &STATE;
    if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS)) return &PORTS;
    if (!std::strcmp(id, CLAP_EXT_LATENCY)) return &LATENCY;
    if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &TIMER;
    if (!std::strcmp(id, CLAP_EXT_NOTE_PORTS) && control().midiInput) return &NOTE_PORTS;
    if (!std::strcmp(id, CLAP_EXT_GUI) && control().gui) return &GUI;
    const Control& c = control();
    if (!std::strcmp(id, CLAP_EXT_CONTEXT_MENU) && c.contextMenu) return &CONTEXT_MENU;
    if (!std::strcmp(id, CLAP_EXT_TRACK_INFO) && c.trackInfo) return &TRACK_INFO;
    if (!std::strcmp(id, CLAP_EXT_ARA_PLUGINEXTENSION) && c.ara) return &ARA_EXT;
    if (!std::strcmp(id, CLAP_EXT_GAIN_ADJUSTMENT_METERING) && c.gainMeter) return &GAIN_METER;
    if (!std::strcmp(id, CLAP_EXT_PRESET_LOAD) && c.presetLoad) return &PRESET_LOAD;
    return nullptr;
}
void pl_on_main(const clap_plugin_t*) {
    MainScope m;
    ++control().mainThreadCallbacks;
}

const char* const FEATURES[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr};
const clap_plugin_descriptor_t DESC = {CLAP_VERSION, "test.fake", "Fake", "test", "", "", "", "0.1", "", FEATURES};

uint32_t fac_count(const clap_plugin_factory_t*) { return 1; }
const clap_plugin_descriptor_t* fac_desc(const clap_plugin_factory_t*, uint32_t i) { return i == 0 ? &DESC : nullptr; }
// Stores the host before returning, because pl_init already needs it through hostExtension.
// Control has a single host slot, so a second instance replaces the first one's pointer.
const clap_plugin_t* fac_create(const clap_plugin_factory_t*, const clap_host_t* host, const char* id) {
    if (std::strcmp(id, DESC.id) != 0) return nullptr;
    Control& c = control();
    c.host = host;
    c.hostName = host->name ? host->name : "";
    auto* p = new clap_plugin_t{&DESC, nullptr, pl_init, pl_destroy, pl_activate, pl_deactivate,
                                pl_start, pl_stop, pl_reset, pl_process, pl_ext, pl_on_main};
    return p;
}
const clap_plugin_factory_t FACTORY = {fac_count, fac_desc, fac_create};

bool entry_init(const char*) { return true; }
void entry_deinit() {}
// One entry serves two factories, chosen by id: one for plug-ins and one for preset discovery.
// Other ids get null.
const void* entry_factory(const char* id) {
    if (!std::strcmp(id, CLAP_PLUGIN_FACTORY_ID)) return &FACTORY;
    if (!std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID)) return &presetFactory;
    return nullptr;
}

} // namespace

Control& control() {
    static Control c; // lives until the module is unloaded, after ModuleExit stopped the idle thread
    return c;
}

// Puts settings and recordings back to their defaults between tests. host, hostName and
// providersAlive are left alone, as they follow objects that may still exist.
void reset() {
    Control& c = control();
    std::lock_guard<std::mutex> g(c.lock);
    c.failInit = c.failActivate = false;
    c.latency = 0;
    c.timerPeriod = 0;
    c.rescanDuringLoad = 0;
    c.midiInput = false;
    c.gui = false;
    c.guiX11 = true;
    c.guiCanResize = true;
    c.guiCalls.clear();
    c.guiWidth = 400;
    c.guiHeight = 200;
    c.midiReceived.clear();
    c.steadyTimes.clear();
    c.state = "fake-state";
    c.script.clear();
    // The third value is 1, the only number inside that parameter's range.
    c.values[0] = 0.0; c.values[1] = 0.0; c.values[2] = 1.0;
    c.timerId = CLAP_INVALID_ID;
    c.flushes = 0; c.processes = 0; c.mainThreadCallbacks = 0; c.timerFires = 0; c.lastTimerMs = 0;
    c.timerTimesMs.clear();
    // loadSawAudio starts as true, the wrong answer, so it reads false only after a load really
    // checked its thread.
    c.loadSawMain = false; c.loadSawAudio = true; c.processSawAudio = false;
    c.activateRate = 0; c.activateMin = c.activateMax = 0;
    c.received.clear();
    c.contextMenu = c.trackInfo = c.ara = c.gainMeter = c.presetLoad = c.presetLoadFails = false;
    c.gainDb = 0.0;
    c.presetLocations.clear();
    c.presetExtensions = {"fkp"};
    c.metadataDelayMs = 0;
    c.holdMetadata = false;
    c.presetLoads.clear();
    c.trackChanges = 0;
    c.trackGot = false;
    c.track = {};
    c.araController = nullptr;
    c.araKnown = c.araAssigned = 0;
    c.gainReads = 0;
    c.gainReadOffAudio = false;
    c.metadataCalls = 0;
    c.mainCalls = 0;
    c.mainCallUs = 0;
    c.mainOverlaps = 0;
    c.araFactoryOut = &araFactoryToken;
    c.araInstanceOut = &araInstanceToken;
}

// Looks the extension up afresh on each call, so nothing is cached from an earlier host. Callers
// must accept null.
const void* hostExtension(const char* id) {
    const clap_host_t* h = control().host;
    return h ? h->get_extension(h, id) : nullptr;
}

const clap_plugin_entry_t entry = {CLAP_VERSION, entry_init, entry_deinit, entry_factory};
const clap_preset_discovery_factory_t presetFactory = {pdf_count, pdf_desc, pdf_create};
const int araFactoryToken = 1;
const int araInstanceToken = 2;

} // namespace fake
