/*
 * Hosts one LV2 plug-in through lilv: finds it by URI, wires its ports to buffers owned here,
 * hands it an impulse response by file path and passes audio through it block by block. The calls
 * go in the order open, setControl as needed, load, then run. The plug-in keeps raw pointers into
 * Impl (control values, audio buffers, atom buffers, options), so none of that storage may move
 * once open has connected it. Work the plug-in schedules is queued during a call and carried out
 * on the same thread by pumpWorker after it.
 */
#include "lv2_file_convolver.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <thread>
#include <vector>

namespace {

constexpr size_t ATOM_CAPACITY = 1 << 16;

// Atom sequences live in 64-bit words, as LV2 asks of atom buffers.
struct AtomBuffer {
    // 65536 bytes make 8192 words. The vector is never resized, so the address given to the
    // plug-in at connection stays valid.
    std::vector<uint64_t> words = std::vector<uint64_t>(ATOM_CAPACITY / 8);
    LV2_Atom_Sequence* seq() { return reinterpret_cast<LV2_Atom_Sequence*>(words.data()); }
};

} // namespace

// The feature structs below hold `this` and the addresses of sibling members, so an Impl must stay
// at one address for its whole life. The owner keeps it behind a unique_ptr for that.
struct Lv2FileConvolver::Impl {
    LilvWorld* world = nullptr;
    LilvInstance* instance = nullptr;
    const LV2_Worker_Interface* worker = nullptr;

    // urid:map and unmap over one table.
    std::map<std::string, LV2_URID> ids;
    // The empty entry takes index 0, which LV2 reserves as "no URID", so the first URI mapped gets
    // id 1 and an id is simply its index in this table.
    std::vector<std::string> names{""};
    LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<Impl*>(h)->urid(uri); }};
    LV2_URID_Unmap unmap{this, [](LV2_URID_Unmap_Handle h, LV2_URID id) {
                             Impl* s = static_cast<Impl*>(h);
                             return id < s->names.size() ? s->names[id].c_str() : nullptr;
                         }};
    // The bytes belong to the plug-in and last only for this call, so they are copied into the
    // queue. Nothing is executed here; the job waits for pumpWorker.
    LV2_Worker_Schedule schedule{this, [](LV2_Worker_Schedule_Handle h, uint32_t size, const void* data) {
                                     auto* p = static_cast<const uint8_t*>(data);
                                     static_cast<Impl*>(h)->jobs.emplace_back(p, p + size);
                                     static_cast<Impl*>(h)->scheduled++;
                                     return LV2_WORKER_SUCCESS;
                                 }};
    std::deque<std::vector<uint8_t>> jobs, replies;
    int scheduled = 0;

    // Members rather than locals because the options array passes their addresses to the plug-in.
    int32_t maxBlock = 0, minBlock = 1;
    float rate = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapF{LV2_URID__map, &map}, unmapF{LV2_URID__unmap, &unmap};
    LV2_Feature scheduleF{LV2_WORKER__schedule, &schedule}, optionsF{LV2_OPTIONS__options, nullptr};
    LV2_Feature boundedF{LV2_BUF_SIZE__boundedBlockLength, nullptr};

    // Ports: control values (defaults), two audio buffers, atom sequences.
    std::vector<float> controls;
    std::map<std::string, int> controlInputs; // by symbol
    // A port index of -1 means the plug-in has no such port; these are filled in by open.
    int audioIn = -1, audioOut = -1, atomIn = -1, atomOut = -1;
    int loadedLength = -1, latencyPort = -1;
    std::vector<float> inBuf, outBuf;
    AtomBuffer toPlugin, fromPlugin;
    std::string property; // the writable path parameter

    // Returns the known id or appends a new one. The table only grows, so an id keeps its meaning
    // for the life of the host.
    LV2_URID urid(const char* uri) {
        auto it = ids.find(uri);
        if (it != ids.end()) return it->second;
        const LV2_URID id = static_cast<LV2_URID>(names.size());
        names.emplace_back(uri);
        ids.emplace(uri, id);
        return id;
    }

    // Needed before each run call: the plug-in overwrites the output atom with what it wrote, and
    // a message left in the input would be delivered again. An input size of just the body header
    // means a sequence with no events.
    void clearSequences() {
        LV2_Atom_Sequence* in = toPlugin.seq();
        in->atom.type = urid(LV2_ATOM__Sequence);
        in->atom.size = sizeof(LV2_Atom_Sequence_Body);
        in->body.unit = in->body.pad = 0;
        LV2_Atom_Sequence* out = fromPlugin.seq();
        // By LV2 convention an output sequence goes in as a Chunk whose size is the room available
        // after the atom header, here 65536 - 8 = 65528 bytes.
        out->atom.type = urid(LV2_ATOM__Chunk);
        out->atom.size = ATOM_CAPACITY - sizeof(LV2_Atom);
    }

    // A patch:Set of the file parameter to the path, as the only event of the next call.
    void forgePath(const std::string& path) {
        // Forges over the empty sequence from the start of the buffer, so this has to come after
        // clearSequences and before the run call that is to deliver it.
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &map);
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(toPlugin.words.data()), ATOM_CAPACITY);
        LV2_Atom_Forge_Frame seq, obj;
        lv2_atom_forge_sequence_head(&forge, &seq, 0);
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &obj, 0, urid(LV2_PATCH__Set));
        lv2_atom_forge_key(&forge, urid(LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, urid(property.c_str()));
        lv2_atom_forge_key(&forge, urid(LV2_PATCH__value));
        lv2_atom_forge_path(&forge, path.c_str(), static_cast<uint32_t>(path.size()));
        lv2_atom_forge_pop(&forge, &obj);
        lv2_atom_forge_pop(&forge, &seq);
    }

    // Runs all queued jobs, then delivers all their replies, then signals the end of the cycle. A
    // job scheduled from within work_response stays queued for the next pump. Without a worker
    // interface the jobs are dropped.
    void pumpWorker() {
        if (!worker) {
            jobs.clear();
            return;
        }
        LV2_Handle h = lilv_instance_get_handle(instance);
        while (!jobs.empty()) {
            std::vector<uint8_t> job = std::move(jobs.front());
            jobs.pop_front();
            worker->work(
                h,
                [](LV2_Worker_Respond_Handle r, uint32_t size, const void* data) {
                    // Copied for the same reason as a job: the data is only lent for the call,
                    // while the reply is delivered after all jobs are done.
                    auto* p = static_cast<const uint8_t*>(data);
                    static_cast<Impl*>(r)->replies.emplace_back(p, p + size);
                    return LV2_WORKER_SUCCESS;
                },
                this, static_cast<uint32_t>(job.size()), job.data());
        }
        while (!replies.empty()) {
            std::vector<uint8_t> r = std::move(replies.front());
            replies.pop_front();
            worker->work_response(h, static_cast<uint32_t>(r.size()), r.data());
        }
        // end_run is optional in the LV2 worker interface and may be null.
        if (worker->end_run) worker->end_run(h);
    }

    // The instance goes before the world it was created from. A non-null instance has always been
    // activated, since open has no failure exit between instantiating and activating, so
    // deactivating is right here.
    ~Impl() {
        if (instance) {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
        if (world) lilv_world_free(world);
    }
};

Lv2FileConvolver::Lv2FileConvolver() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because unique_ptr cannot delete an incomplete type.
Lv2FileConvolver::~Lv2FileConvolver() = default;

// Each failure sets error_ and returns early; what was created up to then is released by Impl's
// destructor.
bool Lv2FileConvolver::open(const std::string& uri, double rate, int maxBlock) {
    Impl& s = *impl_;
    s.world = lilv_world_new();
    lilv_world_load_all(s.world);
    LilvNode* uriNode = lilv_new_uri(s.world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(s.world), uriNode);
    lilv_node_free(uriNode);
    if (!plugin) {
        error_ = "not installed: " + uri;
        return false;
    }

    // The file parameter: the first patch:writable the plug-in declares.
    LilvNode* writable = lilv_new_uri(s.world, LV2_PATCH__writable);
    LilvNodes* params = lilv_plugin_get_value(plugin, writable); // loads the plug-in's own data too
    if (params && lilv_nodes_size(params) > 0)
        s.property = lilv_node_as_uri(lilv_nodes_get(params, lilv_nodes_begin(params)));
    lilv_nodes_free(params);
    lilv_node_free(writable);
    if (s.property.empty()) {
        error_ = "no writable file parameter";
        return false;
    }

    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    s.controls.assign(ports, 0.0f);
    std::vector<float> defaults(ports, 0.0f);
    // lilv writes NaN for a port with no default, which is why the loop below replaces NaN with 0.
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    LilvNode* audio = lilv_new_uri(s.world, LV2_CORE__AudioPort);
    LilvNode* control = lilv_new_uri(s.world, LV2_CORE__ControlPort);
    LilvNode* atom = lilv_new_uri(s.world, LV2_ATOM__AtomPort);
    LilvNode* input = lilv_new_uri(s.world, LV2_CORE__InputPort);
    for (uint32_t i = 0; i < ports; ++i) {
        const LilvPort* p = lilv_plugin_get_port_by_index(plugin, i);
        const bool in = lilv_port_is_a(plugin, p, input);
        const std::string sym = lilv_node_as_string(lilv_port_get_symbol(plugin, p));
        if (lilv_port_is_a(plugin, p, audio)) {
            (in ? s.audioIn : s.audioOut) = static_cast<int>(i);
        } else if (lilv_port_is_a(plugin, p, atom)) {
            (in ? s.atomIn : s.atomOut) = static_cast<int>(i);
        } else if (lilv_port_is_a(plugin, p, control)) {
            s.controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
            // Only inputs are entered, so setControl cannot write to a slot that the plug-in
            // itself writes.
            if (in) s.controlInputs[sym] = static_cast<int>(i);
            if (sym == "ifl") s.loadedLength = static_cast<int>(i);
            if (sym == "out_latency") s.latencyPort = static_cast<int>(i);
        }
    }
    lilv_node_free(audio);
    lilv_node_free(control);
    lilv_node_free(atom);
    lilv_node_free(input);
    // The atom output is not required, but without an atom input there is no way to send the path.
    if (s.audioIn < 0 || s.audioOut < 0 || s.atomIn < 0) {
        error_ = "not a mono plug-in with an atom input";
        return false;
    }

    s.maxBlock = maxBlock;
    s.rate = static_cast<float>(rate);
    const LV2_URID intType = s.urid(LV2_ATOM__Int), floatType = s.urid(LV2_ATOM__Float);
    // The list ends with an all-zero entry. Nominal and maximum length share one value, and the
    // minimum of 1 allows run calls shorter than maxBlock.
    s.options = {
        {LV2_OPTIONS_INSTANCE, 0, s.urid(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &s.maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, s.urid(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &s.minBlock},
        {LV2_OPTIONS_INSTANCE, 0, s.urid(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType, &s.maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, s.urid("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof(float),
         floatType, &s.rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    // Set only now, because the array's address is known once the vector is filled.
    s.optionsF.data = s.options.data();
    const LV2_Feature* features[] = {&s.mapF, &s.unmapF, &s.scheduleF, &s.optionsF, &s.boundedF, nullptr};
    s.instance = lilv_plugin_instantiate(plugin, rate, features);
    if (!s.instance) {
        error_ = "instantiation failed";
        return false;
    }
    // Debian's LSP 1.2.5 declares its file parameter as <http://lsp-plug.in//ports#ifn> but
    // maps and understands <PLUGIN/ports#ifn>: take the name it mapped when it has one.
    const size_t hash = s.property.rfind('#');
    // With a property ending in "#ifn" this gives the plug-in's URI followed by "/ports#ifn". It
    // must follow instantiation, when the plug-in maps its names, and count() looks the name up
    // without adding it to the table as urid() would.
    const std::string mapped = uri + "/ports" + (hash == std::string::npos ? "" : s.property.substr(hash));
    if (s.ids.count(mapped)) s.property = mapped;
    s.worker = static_cast<const LV2_Worker_Interface*>(
        lilv_instance_get_extension_data(s.instance, LV2_WORKER__interface));

    s.inBuf.assign(maxBlock, 0.0f);
    s.outBuf.assign(maxBlock, 0.0f);
    // Gives each port a float slot first; the audio and atom ports are then reconnected to their
    // real buffers.
    for (uint32_t i = 0; i < ports; ++i) lilv_instance_connect_port(s.instance, i, &s.controls[i]);
    lilv_instance_connect_port(s.instance, s.audioIn, s.inBuf.data());
    lilv_instance_connect_port(s.instance, s.audioOut, s.outBuf.data());
    lilv_instance_connect_port(s.instance, s.atomIn, s.toPlugin.seq());
    if (s.atomOut >= 0) lilv_instance_connect_port(s.instance, s.atomOut, s.fromPlugin.seq());
    s.clearSequences();
    lilv_instance_activate(s.instance);
    return true;
}

// Success is judged by the loaded-length control alone, so a plug-in without that port runs until
// the timeout and fails.
bool Lv2FileConvolver::load(const std::string& path, int timeoutMs) {
    Impl& s = *impl_;
    std::vector<float> silence(s.maxBlock, 0.0f);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The message goes again every so often: a plug-in may ignore it while it starts up.
    for (int call = 0; std::chrono::steady_clock::now() < end; ++call) {
        s.clearSequences();
        // Sends on calls 1, 51, 101 and so on; call 0 is plain silence. With the 1 ms sleep below,
        // repeats are at least about 50 ms apart.
        if (call % 50 == 1) s.forgePath(path);
        std::copy(silence.begin(), silence.end(), s.inBuf.begin());
        lilv_instance_run(s.instance, s.maxBlock);
        s.pumpWorker();
        if (s.loadedLength >= 0 && s.controls[s.loadedLength] > 0.0f) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    error_ = "the file did not load in time";
    return false;
}

// n must not exceed the maxBlock given to open, the size of both buffers. Audio is copied in and
// out because the ports stay connected to those buffers. Pending jobs run before this returns, so
// their cost falls within the caller's timing.
void Lv2FileConvolver::run(const float* in, float* out, int n) {
    Impl& s = *impl_;
    s.clearSequences();
    std::memcpy(s.inBuf.data(), in, n * sizeof(float));
    lilv_instance_run(s.instance, n);
    std::memcpy(out, s.outBuf.data(), n * sizeof(float));
    if (!s.jobs.empty()) s.pumpWorker();
}

// Writes the slot the port is connected to, so the plug-in sees the value at its next run call.
bool Lv2FileConvolver::setControl(const std::string& symbol, float value) {
    auto it = impl_->controlInputs.find(symbol);
    if (it == impl_->controlInputs.end()) return false;
    impl_->controls[it->second] = value;
    return true;
}

// Reads the slot the plug-in writes while running; before the first call it still holds the port's
// default.
float Lv2FileConvolver::latency() const {
    return impl_->latencyPort >= 0 ? impl_->controls[impl_->latencyPort] : 0.0f;
}
