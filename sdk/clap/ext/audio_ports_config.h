/* "clap.audio-ports-config" and "clap.audio-ports-config-info/1": named port layouts. */
#pragma once

#include "sdk/clap/ext/audio_ports.h"

/* Offers ready-made port layouts that the host picks by id. It lists them with count and get, then
   applies one with select while the plug-in is inactive. The port list read earlier is stale after
   a successful select, so the host scans the audio ports again. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";
static const char CLAP_EXT_AUDIO_PORTS_CONFIG_INFO[] = "clap.audio-ports-config-info/1";
static const char CLAP_EXT_AUDIO_PORTS_CONFIG_INFO_COMPAT[] = "clap.audio-ports-config-info/draft-0";

typedef struct clap_audio_ports_config {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t input_port_count;
    uint32_t output_port_count;
    /* When this is false, the main input channel count and port type below carry no meaning;
       has_main_output governs its two fields likewise. */
    bool has_main_input;
    uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    uint32_t main_output_channel_count;
    const char* main_output_port_type;
} clap_audio_ports_config_t;

typedef struct clap_plugin_audio_ports_config {
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config);
    bool(CLAP_ABI* select)(const clap_plugin_t* plugin, clap_id config_id);
} clap_plugin_audio_ports_config_t;

typedef struct clap_plugin_audio_ports_config_info {
    clap_id(CLAP_ABI* current_config)(const clap_plugin_t* plugin);
    /* Takes a config_id, so the host can inspect the ports of a layout without selecting it first. */
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, clap_id config_id, uint32_t port_index, bool is_input,
                        clap_audio_port_info_t* info);
} clap_plugin_audio_ports_config_info_t;

typedef struct clap_host_audio_ports_config {
    void(CLAP_ABI* rescan)(const clap_host_t* host);
} clap_host_audio_ports_config_t;

CLAP_END_DECLS
