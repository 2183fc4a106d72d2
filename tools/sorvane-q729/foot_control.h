// The MIDI input's main-thread half: finds the plug-in's parameters the controllers move,
// and each tick serves what the process callback left in the ring (Program Change loads a
// preset, the tuner switch shows or hides the editor's tuner) and tells the callback the
// plug-in's current bypass.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/hostkit/hosted_plugin.h"
#include "tools/sorvane-q729/midi_input.h"

struct q729_plugin_tuner_switch;

class FootControl {
public:
    /// Main thread, with the plug-in loaded. Controls the plug-in has no parameter or
    /// extension for are left out, with a line in warnings().
    FootControl(HostedPlugin& plugin, const MidiMap& map);
    MidiInput& input() { return *input_; }
    const std::vector<std::string>& warnings() const { return warnings_; }

    /// Main thread, regularly. Returns one line for each thing done or refused.
    std::vector<std::string> poll();

private:
    HostedPlugin& plugin_;
    const MidiMap map_;
    std::unique_ptr<MidiInput> input_;
    std::vector<std::string> warnings_;
    clap_id bypass_ = CLAP_INVALID_ID;
    const q729_plugin_tuner_switch* tuner_ = nullptr;
    bool tunerRefusedSaid_ = false;
    uint32_t droppedSaid_ = 0;

    void programChange(uint8_t number, std::vector<std::string>& lines);
    void tunerSwitch(uint8_t value, std::vector<std::string>& lines);
};
