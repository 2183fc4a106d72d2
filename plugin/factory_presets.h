// The factory bank: one table of named tone settings, each a starting point for one use.
#pragma once

#include <cstdint>

/// The tone controls a preset sets, by name. The player's calibration (instrument level,
/// input reference, the tracked input peak) and the host's bypass are never part of a preset.
struct PresetTone {
    double jack = 0.0;           // 0 HIGH, 1 LOW (-12 dB)
    double volume = 5.0;
    double treble = 5.0;
    double middle = 5.0;
    double bass = 5.0;
    double eq60 = 0.0, eq150 = 0.0, eq320 = 0.0, eq640 = 0.0, eq1250 = 0.0;
    double taper = 0.0;          // 0 log 15 %, 1 log 10 %, 2 linear
    double powerAmp = 0.0;       // 0 off, 1 on
    double speaker = 0.0;        // 0 off, 1 on
    double outputDb = 0.0;       // matches the preset's loudness to the dry instrument
    double blendPct = 100.0;     // DI / amp blend, % amp; applied where that parameter exists
};

struct FactoryPreset {
    int32_t number;              // stable: stored in states, never reused
    const char* key;             // stable load key of the preset-load extension
    const char* name;
    const char* category;
    const char* description;
    PresetTone tone;
};

int32_t factoryPresetCount() noexcept;
/// Null outside 0 .. count - 1.
const FactoryPreset* factoryPreset(int32_t index) noexcept;
/// Position of the preset with this load key / stable number; -1 when none has it.
int32_t factoryPresetByKey(const char* key) noexcept;
int32_t factoryPresetByNumber(double number) noexcept;

/// The value the preset gives parameter `id`; false for a parameter it leaves alone.
bool presetValue(const FactoryPreset& preset, int32_t id, double& value) noexcept;
