// Loading a cabinet IR file into the hosted plug-in through its own extension.
#pragma once

#include <string>

class HostedPlugin;

/// Loads `path` (main thread); throws HostError with the plug-in's one-line reason when it is
/// refused or the module has no cabinet extension.
void loadCabinetIr(HostedPlugin& plugin, const std::string& path);
