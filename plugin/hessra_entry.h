// The CLAP front door: entry record, plug-in factory and the one descriptor.
#pragma once

#include "sdk/clap/clap.h"

/// The plug-in id: the key create accepts and the seed of the VST3 class ids.
inline constexpr const char* PLUGIN_ID = "com.brenlow.sorvane-q729-ii";

extern const char* const FEATURES[5];
extern const clap_plugin_descriptor DESC;
extern const clap_plugin_factory FACTORY;

extern "C" {
/// Exported as a data object; the only CLAP symbol a host looks up.
extern const clap_plugin_entry clap_entry;
}
