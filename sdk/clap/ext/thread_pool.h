/* "clap.thread-pool". */
#pragma once

#include "sdk/clap/plugin.h"

/* Splits work inside process: request_exec blocks until exec has run for the task indices 0 to
   num_tasks - 1; on false the plug-in does the work itself. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_THREAD_POOL[] = "clap.thread-pool";

typedef struct clap_plugin_thread_pool {
    void(CLAP_ABI* exec)(const clap_plugin_t* plugin, uint32_t task_index);
} clap_plugin_thread_pool_t;

typedef struct clap_host_thread_pool {
    bool(CLAP_ABI* request_exec)(const clap_host_t* host, uint32_t num_tasks);
} clap_host_thread_pool_t;

CLAP_END_DECLS
