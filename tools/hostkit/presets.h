// Choosing one of the module's presets (factory, then the user's) by name, and saving the
// plug-in's settings as a user preset.
#pragma once

#include <string>

#include "tools/hostkit/hosted_plugin.h"

/// Loads the preset called `name` into the inactive plug-in. Throws HostError when the module
/// offers no presets or none by that name.
void applyPreset(HostedPlugin& plugin, const std::string& name);
/// Saves the plug-in's settings as the user preset `name` (replacing one of that name) through
/// the plug-in's own user-preset extension; returns the file written. Throws HostError when
/// the module cannot save presets or refuses.
std::string saveUserPreset(HostedPlugin& plugin, const std::string& name);
/// One preset a line: name, tab, category, tab, description.
void printPresets(const HostedPlugin& plugin);
