/* "clap.thread-check": host side only. */
#pragma once

#include "sdk/clap/plugin.h"

/* Lets a plug-in assert that a call arrives on the thread its contract names; both queries concern
   the calling thread. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";

typedef struct clap_host_thread_check {
    bool(CLAP_ABI* is_main_thread)(const clap_host_t* host);
    bool(CLAP_ABI* is_audio_thread)(const clap_host_t* host);
} clap_host_thread_check_t;

CLAP_END_DECLS
