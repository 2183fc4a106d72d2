/* The record a host hands to create_plugin. */
#pragma once

#include "sdk/clap/version.h"

CLAP_BEGIN_DECLS

typedef struct clap_host {
    clap_version_t clap_version;
    void* host_data;
    const char* name;    /* mandatory */
    const char* vendor;
    const char* url;
    const char* version; /* mandatory */
    /* Thread-safe; not before plugin init. Null when unsupported. */
    const void*(CLAP_ABI* get_extension)(const struct clap_host* host, const char* extension_id);
    void(CLAP_ABI* request_restart)(const struct clap_host* host);
    void(CLAP_ABI* request_process)(const struct clap_host* host);
    void(CLAP_ABI* request_callback)(const struct clap_host* host);
} clap_host_t;

CLAP_END_DECLS
