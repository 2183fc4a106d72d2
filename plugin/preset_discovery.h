// The entry's preset-discovery factory over the factory bank.
#pragma once

#include "sdk/clap/clap.h"

/// Answered by get_factory for "clap.preset-discovery-factory/2" and its draft id.
extern const clap_preset_discovery_factory PRESET_DISCOVERY;
