/* "clap.audio-ports-activation/2": the host switches ports on and off. */
#pragma once

#include "sdk/clap/plugin.h"

/* Keeps the port list as it is and only toggles ports in it: the host asks
   can_activate_while_processing first, because a true answer lets it call set_active from the
   audio thread during processing, while false limits that call to an inactive plug-in. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_AUDIO_PORTS_ACTIVATION[] = "clap.audio-ports-activation/2";
static const char CLAP_EXT_AUDIO_PORTS_ACTIVATION_COMPAT[] = "clap.audio-ports-activation/draft-2";

typedef struct clap_plugin_audio_ports_activation {
    bool(CLAP_ABI* can_activate_while_processing)(const clap_plugin_t* plugin);
    /* sample_size: 32, 64 or 0 (unspecified). */
    bool(CLAP_ABI* set_active)(const clap_plugin_t* plugin, bool is_input, uint32_t port_index, bool is_active,
                               uint32_t sample_size);
} clap_plugin_audio_ports_activation_t;

CLAP_END_DECLS
