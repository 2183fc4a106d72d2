/*
 * Ties MIDI foot controls to the plug-in's parameters and tuner, and carries out the requests that
 * arrive. The constructor resolves the targets and hands them to MidiInput. After that poll() has
 * to be called regularly: it empties the action queue and returns lines to print. A control
 * without a target gives a warning, not an error.
 */
#include "tools/sorvane-q729/foot_control.h"

#include "plugin/tuner_switch.h"
#include "tools/hostkit/host_error.h"

namespace {

// The match is exact, so the names used in the constructor must equal the plug-in's, spaces and
// brackets included.
const ParamInfo* paramNamed(const HostedPlugin& plugin, const std::string& name) {
    for (const ParamInfo& p : plugin.params())
        if (p.name == name) return &p;
    return nullptr;
}

}  // namespace

FootControl::FootControl(HostedPlugin& plugin, const MidiMap& map) : plugin_(plugin), map_(map) {
    MidiTargets t;
    auto find = [&](int control, const char* name) -> const ParamInfo* {
        // A control switched off is not looked up, so it causes no warning either.
        if (map.cc[size_t(control)] == MidiMap::OFF) return nullptr;
        const ParamInfo* p = paramNamed(plugin, name);
        if (!p)
            warnings_.push_back(std::string("the plug-in has no parameter '") + name + "': MIDI CC " +
                                std::to_string(map.cc[size_t(control)]) + " (" + midiControlName(control) +
                                ") does nothing");
        return p;
    };
    if (const ParamInfo* p = find(MC_BYPASS, "Bypass")) t.bypass = bypass_ = p->id;
    if (const ParamInfo* p = find(MC_BLEND, "Blend (DI / amp)")) {
        t.blend = p->id;
        t.blendMin = p->min;
        t.blendMax = p->max;
    }
    if (const ParamInfo* p = find(MC_LEVEL, "Output level (dB)")) {
        t.level = p->id;
        t.levelMin = p->min;
        t.levelMax = p->max;
    }
    const clap_plugin_t* pl = plugin.plugin();
    tuner_ = static_cast<const q729_plugin_tuner_switch*>(pl->get_extension(pl, Q729_EXT_TUNER_SWITCH));
    if (!tuner_ && map.cc[MC_TUNER] != MidiMap::OFF)
        warnings_.push_back("the plug-in cannot switch its tuner from outside: MIDI CC " +
                            std::to_string(map.cc[MC_TUNER]) + " (tuner) does nothing");
    // Comes after the lookups because it takes the finished targets.
    input_ = std::make_unique<MidiInput>(map, t);
    if (bypass_ != CLAP_INVALID_ID) input_->noteBypass(plugin.value(bypass_) > 0.5);
}

std::vector<std::string> FootControl::poll() {
    std::vector<std::string> lines;
    if (bypass_ != CLAP_INVALID_ID) input_->noteBypass(plugin_.value(bypass_) > 0.5);
    MidiAction a;
    while (input_->popAction(a)) {
        if (a.kind == MidiAction::PROGRAM) {
            programChange(a.value, lines);
            // Reached even if the preset was out of range or failed to load, since programChange()
            // turns a HostError into a line.
            input_->programServed();
        } else {
            tunerSwitch(a.value, lines);
        }
    }
    // dropped() is a running total, so only the increase is reported: 10 before and 13 now gives
    // 3.
    if (const uint32_t d = input_->dropped(); d != droppedSaid_) {
        lines.push_back("MIDI: " + std::to_string(d - droppedSaid_) + " messages dropped (more than a cycle holds)");
        droppedSaid_ = d;
    }
    return lines;
}

void FootControl::programChange(uint8_t number, std::vector<std::string>& lines) {
    const std::string what = "MIDI: Program Change " + std::to_string(number);
    try {
        // Read anew each time, so that a preset saved meanwhile counts.
        const std::vector<PresetListing> presets = plugin_.presets();
        // Numbers count from 0: with 5 presets, 4 is the last valid one.
        if (number >= presets.size()) {
            lines.push_back(what + " ignored: there are " + std::to_string(presets.size()) + " presets (0 to " +
                            std::to_string(int(presets.size()) - 1) + ")");
            return;
        }
        plugin_.loadPreset(presets[number]);
        lines.push_back(what + ": preset '" + presets[number].name + "'");
    } catch (const HostError& e) {
        lines.push_back(what + ": " + e.what());
    }
}

void FootControl::tunerSwitch(uint8_t value, std::vector<std::string>& lines) {
    // The constructor has already warned about this.
    if (!tuner_) return;
    const bool press = value >= 64;
    if (map_.toggle && !press) return;  // a momentary switch let go
    const clap_plugin_t* pl = plugin_.plugin();
    // Toggle mode asks the plug-in for the present state, so a tuner shown or hidden by other
    // means still flips correctly. In direct mode 127 shows it and 0 hides it.
    const bool want = map_.toggle ? !tuner_->is_shown(pl) : press;
    if (!tuner_->set_shown(pl, want)) {
        // Said once per object, or each press would repeat it.
        if (!tunerRefusedSaid_) lines.push_back("MIDI: the tuner switch needs the window (not with --no-gui)");
        tunerRefusedSaid_ = true;
        return;
    }
    lines.push_back(std::string("MIDI: tuner ") + (want ? "shown" : "hidden"));
}
