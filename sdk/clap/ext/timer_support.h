/* "clap.timer-support": periodic main-thread timers provided by the host. */
#pragma once

#include "sdk/clap/plugin.h"

/* Lets a plug-in ask the host for periodic callbacks; the id written by register_timer is what
   on_timer receives and what unregister_timer takes back. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";

typedef struct clap_plugin_timer_support {
    void(CLAP_ABI* on_timer)(const clap_plugin_t* plugin, clap_id timer_id);
} clap_plugin_timer_support_t;

typedef struct clap_host_timer_support {
    /* timer_id is an output, meaningful only after a true return. */
    bool(CLAP_ABI* register_timer)(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    bool(CLAP_ABI* unregister_timer)(const clap_host_t* host, clap_id timer_id);
} clap_host_timer_support_t;

CLAP_END_DECLS
