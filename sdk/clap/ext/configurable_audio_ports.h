/* "clap.configurable-audio-ports/1": the host pushes a port layout. */
#pragma once

#include "sdk/clap/plugin.h"

CLAP_BEGIN_DECLS

static const char CLAP_EXT_CONFIGURABLE_AUDIO_PORTS[] = "clap.configurable-audio-ports/1";
/* The draft id has a dot before "draft1", unlike the other compat ids. */
static const char CLAP_EXT_CONFIGURABLE_AUDIO_PORTS_COMPAT[] = "clap.configurable-audio-ports.draft1";

typedef struct clap_audio_port_configuration_request {
    bool is_input;
    uint32_t port_index;
    uint32_t channel_count;
    const char* port_type;
    const void* port_details; /* surround: channel map; ambisonic: clap_ambisonic_config_t */
} clap_audio_port_configuration_request_t;

/* Main thread, inactive. Apply is all or nothing. */
typedef struct clap_plugin_configurable_audio_ports {
    bool(CLAP_ABI* can_apply_configuration)(const clap_plugin_t* plugin,
                                            const struct clap_audio_port_configuration_request* requests,
                                            uint32_t request_count);
    bool(CLAP_ABI* apply_configuration)(const clap_plugin_t* plugin,
                                        const struct clap_audio_port_configuration_request* requests,
                                        uint32_t request_count);
} clap_plugin_configurable_audio_ports_t;

CLAP_END_DECLS
