// The MIDI input's audio-thread half. In the process callback it reads the cycle's MIDI
// messages: the mapped Control Changes of bypass, blend and output level become CLAP
// parameter events at their frames for the same process call; Program Change and the tuner
// switch, which need the main thread, go into a lock-free ring that the main loop drains.
// A blend or level move that comes after a Program Change is held back until the main thread
// has loaded that preset, so a controller sending both in one burst ends at its own value.
// Nothing here allocates, locks or waits once constructed.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "sdk/clap/clap.h"
#include "tools/sorvane-q729/midi_map.h"
#include "tools/sorvane-q729/spsc_ring.h"

/// The plug-in's parameters a Control Change moves; CLAP_INVALID_ID where it has none.
struct MidiTargets {
    clap_id bypass = CLAP_INVALID_ID;
    clap_id blend = CLAP_INVALID_ID;
    double blendMin = 0.0, blendMax = 0.0;
    clap_id level = CLAP_INVALID_ID;
    double levelMin = 0.0, levelMax = 0.0;
};

/// What the main thread is asked to do.
struct MidiAction {
    enum Kind : uint8_t { PROGRAM, TUNER };
    Kind kind = PROGRAM;
    uint8_t value = 0;  // the program number, or the switch's controller value
};

class MidiInput {
public:
    static constexpr uint32_t MAX_EVENTS = 256;  // per cycle; more are dropped

    MidiInput(const MidiMap& map, const MidiTargets& targets);
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // Audio thread, once per cycle: begin, feed each message in time order, hand events() to
    // the plug-in's process call, end.
    void begin() noexcept;
    /// One complete MIDI message at `frame` of the cycle; anything not mapped is ignored.
    void feed(uint32_t frame, const uint8_t* data, size_t size) noexcept;
    const clap_input_events_t* events() const noexcept { return &list_; }
    uint32_t eventCount() const noexcept { return count_; }
    const clap_event_param_value_t& event(uint32_t i) const noexcept { return events_[i]; }
    /// `delivered`: the plug-in processed this cycle's events. A bypass flipped in a cycle
    /// the plug-in did not run stays as it was.
    void end(bool delivered) noexcept;

    // Main thread.
    bool popAction(MidiAction& action) noexcept { return actions_.pop(action); }
    /// A PROGRAM action popped has been served (its preset loaded, or refused).
    void programServed() noexcept { served_.fetch_add(1, std::memory_order_release); }
    /// The plug-in's bypass as it reads now; call regularly. A change made elsewhere (the
    /// editor, a loaded state) becomes the state the next press of a toggling switch flips.
    void noteBypass(bool on) noexcept;
    /// Messages dropped for want of room since the start.
    uint32_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

private:
    const MidiMap map_;
    const MidiTargets targets_;
    std::array<clap_event_param_value_t, MAX_EVENTS> events_{};
    uint32_t count_ = 0;
    clap_input_events_t list_{};
    SpscRing<MidiAction, 64> actions_;
    std::atomic<uint32_t> dropped_{0};
    std::atomic<bool> bypass_{false};  // the bypass a toggling switch flips
    bool cycleBypass_ = false;         // audio thread: bypass_ as this cycle leaves it
    bool bypassMoved_ = false;         // audio thread: this cycle set the bypass
    bool lastSeenBypass_ = false;      // main thread: the plug-in's value at the last look
    std::atomic<uint32_t> pushed_{0};  // Program Changes put into the ring
    std::atomic<uint32_t> served_{0};  // and served by the main thread
    // Audio thread: blend and level moves held back behind a Program Change (the latest of
    // each), and those of them sent in this cycle.
    double held_[MC_COUNT] = {};
    unsigned heldMask_ = 0, sentHeld_ = 0;

    void push(uint32_t frame, clap_id id, double value) noexcept;
    bool pushAction(MidiAction::Kind kind, uint8_t value) noexcept;
    clap_id idOf(int control) const noexcept;
};
