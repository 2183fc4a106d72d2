/* "clap.ambisonic/3": ambisonic channel conventions. */
#pragma once

#include "sdk/clap/plugin.h"

/* Lets host and plug-in agree on the component order and scaling of an ambisonic port: the host
   tests a layout with is_config_supported, reads a port's current one with get_config, and reads
   it again after the plug-in calls changed. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_AMBISONIC[] = "clap.ambisonic/3";
static const char CLAP_EXT_AMBISONIC_COMPAT[] = "clap.ambisonic.draft/3";
static const char CLAP_PORT_AMBISONIC[] = "ambisonic";

enum clap_ambisonic_ordering {
    CLAP_AMBISONIC_ORDERING_FUMA = 0,
    CLAP_AMBISONIC_ORDERING_ACN = 1,
};

enum clap_ambisonic_normalization {
    CLAP_AMBISONIC_NORMALIZATION_MAXN = 0,
    CLAP_AMBISONIC_NORMALIZATION_SN3D = 1,
    CLAP_AMBISONIC_NORMALIZATION_N3D = 2,
    CLAP_AMBISONIC_NORMALIZATION_SN2D = 3,
    CLAP_AMBISONIC_NORMALIZATION_N2D = 4,
};

/* The fields take values of the two enums above but are uint32_t, which fixes the record at 8
   bytes whatever size a compiler gives an enum. */
typedef struct clap_ambisonic_config {
    uint32_t ordering;
    uint32_t normalization;
} clap_ambisonic_config_t;

typedef struct clap_plugin_ambisonic {
    bool(CLAP_ABI* is_config_supported)(const clap_plugin_t* plugin, const clap_ambisonic_config_t* config);
    bool(CLAP_ABI* get_config)(const clap_plugin_t* plugin, bool is_input, uint32_t port_index,
                               clap_ambisonic_config_t* config);
} clap_plugin_ambisonic_t;

typedef struct clap_host_ambisonic {
    void(CLAP_ABI* changed)(const clap_host_t* host);
} clap_host_ambisonic_t;

CLAP_END_DECLS
