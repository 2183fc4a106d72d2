// Parameters named on the command line: finding one by name or id, and reading a value
// given as the plug-in's own text. The plug-in's text-to-value reads any text that is not
// a number as 0, so the reading here decides itself whether the text was understood.
#pragma once

#include <string>
#include <vector>

#include "tools/hostkit/hosted_plugin.h"

/// The parameter named by `key`: its id, its exact name (any case), or a unique start of
/// its name ("Power amp" for "Power amp (MA board, clipping at 42 V)"). Throws HostError.
const ParamInfo& findParam(const HostedPlugin& plugin, const std::string& key);

/// The plain value for `text` in the plug-in's own words ("LOW (-12 dB)", "+3", "On",
/// "-6 dB"); throws HostError when the text cannot be read or lies outside the range.
double readValue(const HostedPlugin& plugin, const ParamInfo& param, const std::string& text);

/// The choice texts of a stepped parameter, in value order (empty for continuous ones).
std::string choiceList(const HostedPlugin& plugin, const ParamInfo& param);

/// Applies "NAME=VALUE" settings in order (the form of --set) while the plug-in is
/// inactive, and checks that each value was taken. Throws HostError.
void applySets(HostedPlugin& plugin, const std::vector<std::string>& sets);
