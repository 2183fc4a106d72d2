/* "clap.latency" and "clap.tail". */
#pragma once

#include "sdk/clap/plugin.h"

CLAP_BEGIN_DECLS

static const char CLAP_EXT_LATENCY[] = "clap.latency";
static const char CLAP_EXT_TAIL[] = "clap.tail";

typedef struct clap_plugin_latency {
    uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin); /* samples */
} clap_plugin_latency_t;

typedef struct clap_host_latency {
    void(CLAP_ABI* changed)(const clap_host_t* host); /* only from inside plugin activate */
} clap_host_latency_t;

typedef struct clap_plugin_tail {
    uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin); /* samples; >= INT32_MAX: endless */
} clap_plugin_tail_t;

typedef struct clap_host_tail {
    void(CLAP_ABI* changed)(const clap_host_t* host); /* audio thread */
} clap_host_tail_t;

CLAP_END_DECLS
