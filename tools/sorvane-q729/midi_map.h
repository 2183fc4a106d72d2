// What the MIDI input is set to hear: which Control Change moves which control, on which
// channel, and how a foot switch's values switch bypass and tuner.
#pragma once

#include <array>
#include <string>

/// The controls a MIDI controller can move, in the order of MidiMap::cc.
enum MidiControl : int { MC_BYPASS = 0, MC_TUNER, MC_BLEND, MC_LEVEL, MC_COUNT };

/// The names used on the command line ("bypass", "tuner", "blend", "level").
const char* midiControlName(int control);

struct MidiMap {
    static constexpr int OFF = -1;
    /// Controller number (0-119) of each MidiControl, or OFF. The defaults: a sustain pedal
    /// (CC 64) as the bypass switch, the second hold pedal (CC 69) as the tuner switch, an
    /// expression pedal (CC 11) as the blend and Channel Volume (CC 7) as the output level.
    std::array<int, MC_COUNT> cc = {64, 69, 11, 7};
    /// 1-16; 0 hears every channel.
    int channel = 0;
    /// Switches: true flips on each value of 64 or more (a momentary foot switch's press; its
    /// release, below 64, is ignored); false follows the value (64 and up on, below off), for
    /// a latching switch.
    bool toggle = true;
};

/// Applies a list such as "bypass=80,tuner=off,level=7" to `map`: controls not named keep
/// their numbers. Throws UsageError for an unknown control, a number outside 0-119 (120-127
/// are MIDI's channel mode messages), or two controls on one number.
void applyMidiCcs(MidiMap& map, const std::string& list);
