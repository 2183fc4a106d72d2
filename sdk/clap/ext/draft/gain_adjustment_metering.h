/* Draft "clap.gain-adjustment-metering/0"; not part of the umbrella header. */
#pragma once

#include "sdk/clap/plugin.h"

CLAP_BEGIN_DECLS

static const char CLAP_EXT_GAIN_ADJUSTMENT_METERING[] = "clap.gain-adjustment-metering/0";

typedef struct clap_plugin_gain_adjustment_metering {
    double(CLAP_ABI* get)(const clap_plugin_t* plugin); /* audio thread; dB */
} clap_plugin_gain_adjustment_metering_t;

CLAP_END_DECLS
