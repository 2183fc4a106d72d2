/* "clap.voice-info". */
#pragma once

#include "sdk/clap/plugin.h"

/* Lets the host read a plug-in's polyphony through get; the plug-in calls changed when an earlier
   answer no longer holds. */
CLAP_BEGIN_DECLS

static const char CLAP_EXT_VOICE_INFO[] = "clap.voice-info";

enum { CLAP_VOICE_INFO_SUPPORTS_OVERLAPPING_NOTES = 1 << 0 };

typedef struct clap_voice_info {
    /* Voices the current patch can use, at most voice_capacity, the number allocated. */
    uint32_t voice_count;
    uint32_t voice_capacity;
    uint64_t flags;
} clap_voice_info_t;

typedef struct clap_plugin_voice_info {
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, clap_voice_info_t* info);
} clap_plugin_voice_info_t;

typedef struct clap_host_voice_info {
    void(CLAP_ABI* changed)(const clap_host_t* host);
} clap_host_voice_info_t;

CLAP_END_DECLS
