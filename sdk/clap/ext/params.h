/* "clap.params": parameter description, values, texts and the event flush. */
#pragma once

#include "sdk/clap/plugin.h"

/* Separates describing parameters from changing them. The host reads descriptions by index and
   addresses values by id. Changes travel as events, through process while it runs or through flush
   when it does not, and the plug-in reports its own changes on the output list. If descriptions,
   texts or values change outside events, the plug-in calls the host's rescan with matching flags. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_PARAMS[] = "clap.params";

typedef uint32_t clap_param_info_flags;
enum {
    /* Values are still doubles but are converted to integers by truncation, so 2.9 counts as 2. */
    CLAP_PARAM_IS_STEPPED = 1 << 0,
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3,
    CLAP_PARAM_IS_BYPASS = 1 << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    /* The PER_ flags refine IS_AUTOMATABLE and tell which of note_id, key, channel and port_index
       an event may narrow; the modulation group below works the same way. */
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1 << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1 << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1 << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1 << 9,
    CLAP_PARAM_IS_MODULATABLE = 1 << 10,
    CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1 << 11,
    CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1 << 12,
    CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1 << 13,
    CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1 << 14,
    /* While the plug-in is active, a change to such a parameter has to arrive through process,
       because it affects the output. */
    CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
    CLAP_PARAM_IS_ENUM = 1 << 16,
};

typedef uint32_t clap_param_rescan_flags;
enum {
    /* For values that changed without events, such as after a preset load; the host drops its
       cached values and reads them again. */
    CLAP_PARAM_RESCAN_VALUES = 1 << 0,
    CLAP_PARAM_RESCAN_TEXT = 1 << 1,
    CLAP_PARAM_RESCAN_INFO = 1 << 2,
    CLAP_PARAM_RESCAN_ALL = 1 << 3, /* only while inactive */
};

typedef uint32_t clap_param_clear_flags;
enum {
    CLAP_PARAM_CLEAR_ALL = 1 << 0,
    CLAP_PARAM_CLEAR_AUTOMATIONS = 1 << 1,
    CLAP_PARAM_CLEAR_MODULATIONS = 1 << 2,
};

typedef struct clap_param_info {
    clap_id id;
    clap_param_info_flags flags;
    /* Opaque to the host, which hands it back in parameter events so the plug-in can skip the id
       lookup. It may be null, and RESCAN_ALL invalidates it. */
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE]; /* "/"-separated group path */
    double min_value;
    double max_value;
    double default_value;
} clap_param_info_t;

typedef struct clap_plugin_params {
    uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
    /* Takes a position from 0 to count - 1; the id it returns is what the calls below expect. */
    bool(CLAP_ABI* get_info)(const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    bool(CLAP_ABI* get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    /* The text is null-terminated within out_buffer_capacity, so a capacity of 8 leaves 7 bytes
       for characters. */
    bool(CLAP_ABI* value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                                  uint32_t out_buffer_capacity);
    bool(CLAP_ABI* text_to_value)(const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                                  double* out_value);
    /* Active: audio thread; inactive: main thread. Never concurrent with process. */
    void(CLAP_ABI* flush)(const clap_plugin_t* plugin, const clap_input_events_t* in,
                          const clap_output_events_t* out);
} clap_plugin_params_t;

typedef struct clap_host_params {
    void(CLAP_ABI* rescan)(const clap_host_t* host, clap_param_rescan_flags flags);
    void(CLAP_ABI* clear)(const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);
    /* Any thread except the audio thread. */
    void(CLAP_ABI* request_flush)(const clap_host_t* host);
} clap_host_params_t;

CLAP_END_DECLS
