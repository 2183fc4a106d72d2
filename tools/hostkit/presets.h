// Choosing one of the module's factory presets by name.
#pragma once

#include <string>

#include "tools/hostkit/hosted_plugin.h"

/// Loads the preset called `name` into the inactive plug-in. Throws HostError when the module
/// offers no presets or none by that name.
void applyPreset(HostedPlugin& plugin, const std::string& name);
/// One preset a line: name, tab, category, tab, description.
void printPresets(const HostedPlugin& plugin);
