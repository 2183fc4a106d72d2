// Applying a factory preset to an instance and telling the host about it. Main thread.
#pragma once

#include <cstdint>

struct Plugin;

/// Sets the tone controls of bank preset `index` and remembers it as the current preset.
/// The calibration (instrument level, input reference, tracked peak) and bypass keep their
/// values. False (nothing changed) for an index outside the bank.
bool applyFactoryPreset(Plugin& p, int32_t index) noexcept;

/// applyFactoryPreset, then the host hears of it: a params rescan of the values, the
/// preset-load host extension's `loaded`, and the state marked dirty.
bool loadFactoryPreset(Plugin& p, int32_t index) noexcept;

/// The notices a host expects after any preset load: a params rescan of the values, the
/// preset-load host extension's `loaded` with where the preset came from, the state dirty.
void tellHostPresetLoaded(const Plugin& p, uint32_t kind, const char* location, const char* key) noexcept;

/// After the instance's sound became a preset file without a load (saved, or its file
/// renamed): the preset-load host extension's `loaded` names the file, so a host's preset
/// browser shows it as the current preset, and the state is marked dirty (it names the preset).
void tellHostPresetNamed(const Plugin& p, const char* path) noexcept;

/// True when a control the current preset sets has moved away from it; false without one.
bool presetModified(const Plugin& p) noexcept;
