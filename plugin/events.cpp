// The editor's edits queued for the host, and host parameter events applied to the instance.
#include "plugin/events.h"

#include <cmath>

#include "plugin/hplugin.h"

namespace {

// Carries parameter changes between the editor, the stored values and the host. An edit is clamped
// and written to params at once, then queued in guiEvents under evLock; emit_gui later empties
// that queue into the host's output list. Host events go through storeParam and are not queued, so
// they are not echoed back. gestureParam, -1 while no drag is open, decides whether an edit brings
// its own begin and end.
void requestFlush(Plugin& p) noexcept {
    const clap_host* h = p.host;
    if (!h || !h->get_extension) return;
    auto* params = static_cast<const clap_host_params*>(h->get_extension(h, CLAP_EXT_PARAMS));
    if (params && params->request_flush) params->request_flush(h);
}

/// Appends under evLock (held by the caller). A full memory drops the edit: the value is
/// already in params, only the host's notice is lost.
void enqueue(Plugin& p, int32_t id, double value, int32_t kind) noexcept {
    // push_back may throw, and an exception leaving a noexcept function would end the process.
    try {
        p.guiEvents.push_back({id, value, kind});
    } catch (...) {
    }
}

} // namespace

double clampParam(int32_t id, double v) noexcept {
    return std::fmax(std::fmin(v, PD[id].max), PD[id].min); // fmin(NaN, max) is max
}

bool storeParam(Plugin& p, int32_t id, double v) noexcept {
    if (!std::isfinite(v)) return false; // clamping would turn a NaN into the maximum
    // The value goes in before the flag, so a reader that clears the flag and then reads params
    // finds it.
    p.params[id].exchange(clampParam(id, v));
    p.paramsDirty.exchange(true);
    return true;
}

void setFromEditor(Plugin& p, int32_t id, double v) noexcept {
    if (id < 0 || id >= PD_COUNT || !std::isfinite(v)) return;
    const double c = clampParam(id, v);
    // Compared after clamping, so dragging on past the end of the range queues nothing more once
    // the limit is stored.
    if (c == p.params[id].load()) return;
    storeParam(p, id, c);
    {
        std::lock_guard<std::mutex> lock(p.evLock);
        if (id == p.gestureParam) {
            enqueue(p, id, c, 0);
        } else {
            // Kind 1 is a begin, 0 a value, 2 an end: a lone click or typed value reaches the host
            // as a complete gesture.
            enqueue(p, id, 0.0, 1);
            enqueue(p, id, c, 0);
            enqueue(p, id, 0.0, 2);
        }
    }
    // Called with evLock released: a host that flushes from inside this call reaches emit_gui,
    // which takes the same non-recursive mutex.
    requestFlush(p);
}

void gestureFromEditor(Plugin& p, int32_t id, bool begin) noexcept {
    if (id < 0 || id >= PD_COUNT) return;
    {
        std::lock_guard<std::mutex> lock(p.evLock);
        if (begin) {
            // One gesture is open at a time: beginning 5 while 3 is open queues end 3, then begin
            // 5.
            if (p.gestureParam >= 0) enqueue(p, p.gestureParam, 0.0, 2);
            p.gestureParam = id;
            enqueue(p, id, 0.0, 1);
        } else {
            if (id != p.gestureParam) return;
            enqueue(p, id, 0.0, 2);
            p.gestureParam = -1;
        }
    }
    requestFlush(p);
}

void resetPeakFromEditor(Plugin& p) noexcept {
    p.inPeak.exchange(0.0);
    p.peakReset.exchange(true);
}

void closeGestureFromEditor(Plugin& p) noexcept {
    {
        std::lock_guard<std::mutex> lock(p.evLock);
        const int32_t id = p.gestureParam;
        if (id < 0 || id >= PD_COUNT) return;
        p.gestureParam = -1;
        enqueue(p, id, 0.0, 2);
    }
    requestFlush(p);
}

void apply_event(Plugin& p, const clap_event_header& h) noexcept {
    if (h.space_id != CLAP_CORE_EVENT_SPACE_ID || h.type != CLAP_EVENT_PARAM_VALUE) return;
    if (h.size < sizeof(clap_event_param_value)) return; // too short to hold a value
    auto& ev = reinterpret_cast<const clap_event_param_value&>(h);
    // Compared unsigned, so a huge id is refused before the cast below could turn it negative.
    if (ev.param_id >= uint32_t(PD_COUNT)) return;
    storeParam(p, int32_t(ev.param_id), ev.value);
}

void apply_events(Plugin& p, const clap_input_events* in) noexcept {
    if (!in || !in->size || !in->get) return;
    const uint32_t n = in->size(in);
    for (uint32_t i = 0; i < n; ++i)
        if (const clap_event_header* h = in->get(in, i)) apply_event(p, *h);
}

void emit_gui(Plugin& p, const clap_output_events* out) noexcept {
    std::lock_guard<std::mutex> lock(p.evLock);
    while (!p.guiEvents.empty()) {
        const Plugin::GuiEv e = p.guiEvents.front();
        // Popped before it is offered, so the loop also ends without a list, and a refused event
        // is not offered again.
        p.guiEvents.pop_front();
        if (!out || !out->try_push) continue;
        if (e.kind == 0) {
            clap_event_param_value ev{};
            ev.header = {sizeof ev, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
            ev.param_id = clap_id(e.param);
            ev.cookie = nullptr;
            // In CLAP -1 matches any note, port, channel or key: the value is for the whole
            // parameter.
            ev.note_id = -1;
            ev.port_index = -1;
            ev.channel = -1;
            ev.key = -1;
            ev.value = e.value;
            out->try_push(out, &ev.header);
        } else {
            clap_event_param_gesture ev{};
            const uint16_t type = e.kind == 1 ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
            ev.header = {sizeof ev, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0};
            ev.param_id = clap_id(e.param);
            out->try_push(out, &ev.header);
        }
    }
}
