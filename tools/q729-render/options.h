// The command line of q729-render.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/hostkit/arg_reader.h"

struct Options {
    std::string plugin;                 // module path; empty: found as findModule() says
    std::string preset;                 // a factory or user preset's name or its unique start, any case
    std::string savePreset;             // save the settings as this user preset; empty: none
    std::vector<std::string> sets;      // "NAME=VALUE", applied in order after --state and --preset
    std::string stateIn;
    std::string ir;                     // a cabinet IR file, loaded after --state and --preset
    std::string stateOut;
    std::string input;                  // empty: the demo riff
    std::string output;                 // empty: no render
    std::string format;                 // "", "wav", "flac", "aiff"
    std::string bits;                   // "", "16", "24", "32", "float"
    uint32_t block = 512;
    int demoChannels = 1;
    int demoRate = 48000;
    double demoSeconds = 10.0;
    bool demo = false;
    bool list = false;
    bool listPresets = false;
    bool bench = false;
    bool quiet = false;
    bool verbose = false;               // say which module was loaded
    bool noDither = false;              // 16/24-bit output rounded without TPDF dither
    bool help = false;
    bool version = false;
};

Options parseOptions(int argc, char** argv);
const char* usageText();
