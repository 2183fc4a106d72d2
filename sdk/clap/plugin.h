/* The plug-in descriptor and the plug-in instance record. */
#pragma once

#include "sdk/clap/host.h"
#include "sdk/clap/process.h"

/* Defines the static description a host can read before creating anything, and the function table
   through which it then drives one instance. Calls follow the life cycle given above the table;
   audio passes through process, while get_extension opens further tables. */
CLAP_BEGIN_DECLS

typedef struct clap_plugin_descriptor {
    clap_version_t clap_version;
    const char* id;   /* mandatory */
    const char* name; /* mandatory */
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features; /* null-terminated */
} clap_plugin_descriptor_t;

/* create -> init -> (activate -> (start_processing -> process* -> stop_processing)* -> deactivate)* -> destroy */
typedef struct clap_plugin {
    const clap_plugin_descriptor_t* desc;
    void* plugin_data; /* the plug-in's own */
    /* After a false return the host may only destroy the instance. */
    bool(CLAP_ABI* init)(const struct clap_plugin* plugin);
    void(CLAP_ABI* destroy)(const struct clap_plugin* plugin);
    /* Fixes the sample rate and the bounds of frames_count in process until deactivate, so buffers
       can be allocated here instead of on the audio thread. */
    bool(CLAP_ABI* activate)(const struct clap_plugin* plugin, double sample_rate,
                             uint32_t min_frames_count, uint32_t max_frames_count);
    void(CLAP_ABI* deactivate)(const struct clap_plugin* plugin);
    bool(CLAP_ABI* start_processing)(const struct clap_plugin* plugin);
    void(CLAP_ABI* stop_processing)(const struct clap_plugin* plugin);
    void(CLAP_ABI* reset)(const struct clap_plugin* plugin);
    clap_process_status(CLAP_ABI* process)(const struct clap_plugin* plugin, const clap_process_t* process);
    const void*(CLAP_ABI* get_extension)(const struct clap_plugin* plugin, const char* id);
    /* The answer to the host's request_callback. */
    void(CLAP_ABI* on_main_thread)(const struct clap_plugin* plugin);
} clap_plugin_t;

CLAP_END_DECLS
