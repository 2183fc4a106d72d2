// The command line of sorvane-q729.
#pragma once

#include <string>
#include <vector>

#include "tools/hostkit/arg_reader.h"
#include "tools/sorvane-q729/midi_map.h"

struct AppOptions {
    std::string plugin;                // empty: beside the program, then ~/.clap
    std::string name = "Sorvane Q729-II";
    std::string state;                 // empty: the per-user settings file
    std::string preset;                // empty: none
    std::string ir;                    // a cabinet IR file; empty: as the settings have it
    std::vector<std::string> sets;     // "NAME=VALUE", applied after the state and preset
    std::string in;                    // port to connect the input to
    std::vector<std::string> outs;     // ports to connect the outputs to
    bool mono = false;
    bool noConnect = false;
    bool noGui = false;
    bool noMidi = false;               // no MIDI input port
    std::string midiIn;                // port to connect the MIDI input to
    MidiMap midi;
    bool verbose = false;              // say which module was loaded
    bool help = false;
    bool version = false;
};

AppOptions parseAppOptions(int argc, char** argv);
const char* appUsageText();
