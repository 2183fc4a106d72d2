/* The one object a CLAP binary exports, as the data symbol "clap_entry". */
#pragma once

#include "sdk/clap/version.h"

CLAP_BEGIN_DECLS

typedef struct clap_plugin_entry {
    clap_version_t clap_version;
    /* Path of the loaded file. May be called repeatedly; never concurrently with other calls. */
    bool(CLAP_ABI* init)(const char* plugin_path);
    void(CLAP_ABI* deinit)(void);
    /* Thread-safe. Null for an unknown factory id. */
    const void*(CLAP_ABI* get_factory)(const char* factory_id);
} clap_plugin_entry_t;

CLAP_END_DECLS
