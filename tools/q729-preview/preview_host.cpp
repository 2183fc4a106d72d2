// The preview tool's host: module loading, host extensions, a bass line into process().
#include "preview_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace preview {

namespace {

constexpr double RATE = 48000.0;
constexpr uint32_t BLOCK = 512;

// Input events built from a vector of parameter values.
struct ParamList {
    std::vector<clap_event_param_value> events;
    clap_input_events list{};
    explicit ParamList(const std::vector<std::pair<clap_id, double>>& values) {
        for (const auto& [id, v] : values) {
            clap_event_param_value e{};
            e.header.size = sizeof e;
            e.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
            e.header.type = CLAP_EVENT_PARAM_VALUE;
            e.param_id = id;
            e.note_id = -1;
            e.port_index = -1;
            e.channel = -1;
            e.key = -1;
            e.value = v;
            events.push_back(e);
        }
        list.ctx = this;
        list.size = [](const clap_input_events* l) -> uint32_t {
            return uint32_t(static_cast<const ParamList*>(l->ctx)->events.size());
        };
        list.get = [](const clap_input_events* l, uint32_t i) -> const clap_event_header* {
            const auto* self = static_cast<const ParamList*>(l->ctx);
            return i < self->events.size() ? &self->events[i].header : nullptr;
        };
    }
};

// The editor's edits come back as output events; the preview has no automation to feed.
const clap_output_events DISCARD = {nullptr, [](const clap_output_events*, const clap_event_header*) { return true; }};

// A picked low E (41.2 Hz) every second, alternating with the A above it.
float bassSample(uint64_t n) {
    const uint64_t note = n / uint64_t(RATE);
    const double t = double(n % uint64_t(RATE)) / RATE;
    const double f = note % 2 ? 55.0 : 41.2;
    const double w = 2.0 * std::numbers::pi * f * t;
    const double tone = std::sin(w) + 0.5 * std::sin(2.0 * w) + 0.25 * std::sin(3.0 * w) + 0.12 * std::sin(4.0 * w);
    return float(0.35 * std::exp(-2.2 * t) * tone * std::min(1.0, t * 400.0));
}

} // namespace

Host::~Host() {
    if (plugin_) {
        if (processing_) plugin_->stop_processing(plugin_);
        if (active_) plugin_->deactivate(plugin_);
        plugin_->destroy(plugin_);
    }
    if (entry_) entry_->deinit();
    if (module_) dlclose(module_);
}

bool Host::load(const std::string& path) {
    module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_) {
        error_ = dlerror();
        return false;
    }
    entry_ = static_cast<const clap_plugin_entry*>(dlsym(module_, "clap_entry"));
    if (!entry_ || !entry_->init(path.c_str())) {
        entry_ = nullptr;
        error_ = "no usable clap_entry in " + path;
        return false;
    }
    const auto* factory = static_cast<const clap_plugin_factory*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_descriptor* desc =
        factory && factory->get_plugin_count(factory) > 0 ? factory->get_plugin_descriptor(factory, 0) : nullptr;
    if (!desc) {
        error_ = "the module offers no plug-in";
        return false;
    }
    timers_.register_timer = [](const clap_host* h, uint32_t period, clap_id* id) {
        Host& self = of(h);
        *id = self.nextTimer_++;
        self.timerList_.emplace_back(*id, period);
        return true;
    };
    timers_.unregister_timer = [](const clap_host* h, clap_id id) {
        auto& l = of(h).timerList_;
        l.erase(std::remove_if(l.begin(), l.end(), [id](const auto& t) { return t.first == id; }), l.end());
        return true;
    };
    params_.rescan = [](const clap_host*, clap_param_rescan_flags) {};
    params_.clear = [](const clap_host*, clap_id, clap_param_clear_flags) {};
    params_.request_flush = [](const clap_host* h) { of(h).flushWanted_ = true; };
    host_.clap_version = CLAP_VERSION;
    host_.host_data = this;
    host_.name = "q729-preview";
    host_.vendor = "brenlow";
    host_.url = "";
    host_.version = "1.25";
    host_.get_extension = &Host::getExtension;
    host_.request_restart = [](const clap_host*) {};
    host_.request_process = [](const clap_host*) {};
    host_.request_callback = [](const clap_host*) {};
    plugin_ = factory->create_plugin(factory, &host_, desc->id);
    if (!plugin_ || !plugin_->init(plugin_)) {
        error_ = "the plug-in did not initialise";
        return false;
    }
    return true;
}

const void* Host::getExtension(const clap_host* h, const char* id) {
    if (!id) return nullptr;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &of(h).timers_;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &of(h).params_;
    return nullptr;
}

const clap_plugin_gui* Host::gui() const {
    return plugin_ ? static_cast<const clap_plugin_gui*>(plugin_->get_extension(plugin_, CLAP_EXT_GUI)) : nullptr;
}

bool Host::start() {
    for (int c = 0; c < 2; ++c) {
        in_[c].assign(BLOCK, 0.0f);
        out_[c].assign(BLOCK, 0.0f);
    }
    active_ = plugin_->activate(plugin_, RATE, 1, BLOCK);
    processing_ = active_ && plugin_->start_processing(plugin_);
    return processing_;
}

void Host::run(uint32_t frames) {
    while (frames > 0 && processing_) {
        const uint32_t n = std::min(frames, BLOCK);
        for (uint32_t i = 0; i < n; ++i) in_[0][i] = in_[1][i] = bassSample(phase_ + i);
        phase_ += n;
        float* ins[2] = {in_[0].data(), in_[1].data()};
        float* outs[2] = {out_[0].data(), out_[1].data()};
        clap_audio_buffer inBuf{ins, nullptr, 2, 0, 0};
        clap_audio_buffer outBuf{outs, nullptr, 2, 0, 0};
        ParamList events(pending_);
        pending_.clear();
        clap_process pr{};
        pr.steady_time = int64_t(phase_);
        pr.frames_count = n;
        pr.audio_inputs = &inBuf;
        pr.audio_outputs = &outBuf;
        pr.audio_inputs_count = 1;
        pr.audio_outputs_count = 1;
        pr.in_events = &events.list;
        pr.out_events = &DISCARD;
        plugin_->process(plugin_, &pr);
        frames -= n;
    }
    flushWanted_ = false;  // the process calls above delivered the editor's edits
}

void Host::fireTimers() {
    const auto* ts =
        static_cast<const clap_plugin_timer_support*>(plugin_->get_extension(plugin_, CLAP_EXT_TIMER_SUPPORT));
    if (!ts) return;
    const auto live = timerList_;
    for (const auto& t : live) ts->on_timer(plugin_, t.first);
}

} // namespace preview
