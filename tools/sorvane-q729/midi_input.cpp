/*
 * Turns one cycle's MIDI messages into a CLAP event list and a queue of main-thread actions.
 * feed() sorts each message: bypass, blend and level go to push(), Program Change and tuner to
 * pushAction(). Two counters, pushed_ and served_, show whether a preset is still to load; while
 * they differ, blend and level moves wait in held_ until begin() sends them. end() commits the
 * bypass and the held moves only if the plug-in ran.
 */
#include "tools/sorvane-q729/midi_input.h"

namespace {

uint32_t listSize(const clap_input_events_t* list) { return static_cast<const MidiInput*>(list->ctx)->eventCount(); }

const clap_event_header_t* listGet(const clap_input_events_t* list, uint32_t i) {
    const auto* self = static_cast<const MidiInput*>(list->ctx);
    return i < self->eventCount() ? &self->event(i).header : nullptr;
}

/// A controller value 0-127 across [lo, hi]: 0 is lo, 127 is hi.
double spread(uint8_t v, double lo, double hi) { return lo + (hi - lo) * double(v) / 127.0; }

}  // namespace

MidiInput::MidiInput(const MidiMap& map, const MidiTargets& targets) : map_(map), targets_(targets) {
    // The list points back at this object, which is why it must not be copied.
    list_.ctx = this;
    list_.size = listSize;
    list_.get = listGet;
}

// Anything but blend and level falls through to bypass, so the tuner must not be passed in; feed()
// returns before that could happen.
clap_id MidiInput::idOf(int control) const noexcept {
    return control == MC_BLEND ? targets_.blend : control == MC_LEVEL ? targets_.level : targets_.bypass;
}

void MidiInput::begin() noexcept {
    count_ = 0;
    cycleBypass_ = bypass_.load(std::memory_order_acquire);
    bypassMoved_ = false;
    sentHeld_ = 0;
    if (heldMask_ && served_.load(std::memory_order_acquire) == pushed_.load(std::memory_order_relaxed)) {
        // The presets are loaded: the moves that came after them apply now.
        for (int k = 0; k < MC_COUNT; ++k)
            if (heldMask_ & (1u << k)) push(0, idOf(k), held_[k]);
        // The bits stay in heldMask_ until end() confirms delivery, so a cycle the plug-in skipped
        // sends the same moves again in the next one.
        sentHeld_ = heldMask_;
    }
}

// Does not check for room: feed() tests count_ first, and begin() starts from an empty list.
void MidiInput::push(uint32_t frame, clap_id id, double value) noexcept {
    clap_event_param_value_t& ev = events_[count_++];
    ev.header.size = sizeof ev;
    ev.header.time = frame;
    ev.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    ev.header.type = CLAP_EVENT_PARAM_VALUE;
    ev.header.flags = CLAP_EVENT_IS_LIVE;
    ev.param_id = id;
    ev.cookie = nullptr;
    // In CLAP, -1 is the wildcard, so the change applies to the whole plug-in and not to one note.
    ev.note_id = -1;
    ev.port_index = -1;
    ev.channel = -1;
    ev.key = -1;
    ev.value = value;
}

bool MidiInput::pushAction(MidiAction::Kind kind, uint8_t value) noexcept {
    if (actions_.push({kind, value})) return true;
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return false;
}

void MidiInput::feed(uint32_t frame, const uint8_t* data, size_t size) noexcept {
    if (!data || size < 2 || (data[0] & 0x80) == 0 || data[0] >= 0xF0) return;  // not a channel message
    if (map_.channel != 0 && (data[0] & 0x0F) + 1 != map_.channel) return;
    const uint8_t type = data[0] & 0xF0;
    if (type == 0xC0) {
        // Counted only if the ring took it: a dropped Program Change is never served, and counting
        // it would hold blend and level back for good.
        if (data[1] < 0x80 && pushAction(MidiAction::PROGRAM, data[1]))
            pushed_.store(pushed_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return;
    }
    if (type != 0xB0 || size < 3 || data[1] >= 0x80 || data[2] >= 0x80) return;
    const int cc = data[1];
    const uint8_t v = data[2];
    const bool press = v >= 64;
    int control = -1;
    for (int k = 0; k < MC_COUNT; ++k)
        if (map_.cc[size_t(k)] == cc) control = k;
    if (control == MC_TUNER) {
        pushAction(MidiAction::TUNER, v);
        return;
    }
    if (control < 0 || count_ == MAX_EVENTS) {
        if (control >= 0) dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (control == MC_BYPASS && targets_.bypass != CLAP_INVALID_ID) {
        if (map_.toggle && !press) return;  // a momentary switch let go
        // Two presses in one cycle flip twice: from off, they send 1.0 and then 0.0.
        cycleBypass_ = map_.toggle ? !cycleBypass_ : press;
        bypassMoved_ = true;
        push(frame, targets_.bypass, cycleBypass_ ? 1.0 : 0.0);
    } else if (control != MC_BYPASS && idOf(control) != CLAP_INVALID_ID) {
        const double value = control == MC_BLEND ? spread(v, targets_.blendMin, targets_.blendMax)
                                                 : spread(v, targets_.levelMin, targets_.levelMax);
        if (served_.load(std::memory_order_acquire) != pushed_.load(std::memory_order_relaxed)) {
            held_[control] = value;  // a preset is still to load: after it
            heldMask_ |= 1u << control;
            // begin() may have sent an older held value this cycle, before another Program Change
            // came in. Clearing the bit keeps end() from discarding this newer one.
            sentHeld_ &= ~(1u << control);
        } else {
            push(frame, idOf(control), value);
            heldMask_ &= ~(1u << control);  // newer than anything held (sent at frame 0, if at all)
        }
    }
}

void MidiInput::end(bool delivered) noexcept {
    // Stored only if this cycle moved it, so a value noteBypass() wrote meanwhile is not
    // overwritten without a press.
    if (delivered && bypassMoved_) bypass_.store(cycleBypass_, std::memory_order_release);
    if (delivered) heldMask_ &= ~sentHeld_;
    count_ = 0;
}

void MidiInput::noteBypass(bool on) noexcept {
    // Only a change of the plug-in's value is taken: between a press and the process call
    // that applies it, the plug-in still reads the old value, which must not undo the press.
    if (on == lastSeenBypass_) return;
    lastSeenBypass_ = on;
    bypass_.store(on, std::memory_order_release);
}
