/* "clap.preset-load/2": load a preset by location. */
#pragma once

#include "sdk/clap/factory/preset_discovery.h"
#include "sdk/clap/plugin.h"

/* Turns a preset location into a loaded preset: the host calls from_location, and the plug-in
   reports the outcome through loaded or on_error with the same location and key. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_PRESET_LOAD[] = "clap.preset-load/2";
static const char CLAP_EXT_PRESET_LOAD_COMPAT[] = "clap.preset-load.draft/2";

typedef struct clap_plugin_preset_load {
    /* load_key picks one preset inside a container that holds several; it is null when the
       location alone identifies the preset. */
    bool(CLAP_ABI* from_location)(const clap_plugin_t* plugin, uint32_t location_kind, const char* location,
                                  const char* load_key);
} clap_plugin_preset_load_t;

typedef struct clap_host_preset_load {
    void(CLAP_ABI* on_error)(const clap_host_t* host, uint32_t location_kind, const char* location,
                             const char* load_key, int32_t os_error, const char* msg);
    void(CLAP_ABI* loaded)(const clap_host_t* host, uint32_t location_kind, const char* location,
                           const char* load_key);
} clap_host_preset_load_t;

CLAP_END_DECLS
